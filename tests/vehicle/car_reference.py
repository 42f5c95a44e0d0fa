"""The car's step written out in Python floats, operation by operation, to check the engine bit
for bit. State is read from and written back to a PyVehicle through its accessors."""
import math


def max_num(a, b):
    return b if (a != a or a < b) else a


def min_num(a, b):
    return b if (a != a or b < a) else a


def clamp(x, lo, hi):
    return lo if x < lo else (hi if x > hi else x)


def magic(x, c):
    b, cc, d, e = c.b, c.c, c.d, c.e
    phi = (1.0 - e) * x + (e / b) * math.atan(b * x)
    return math.sin(cc * math.atan(b * phi)) * d


def forces(tire_coeffs, alpha, kappa, fz):
    lat, lon = tire_coeffs
    return magic(kappa * 100.0, lon) * fz, magic(alpha * 57.29577951308232, lat) * fz


def tcs_update(t, slips):
    m = 0.0
    for s in slips:
        m = max_num(m, s)
    if m > t.slip_threshold:
        t.active = True
        t.throttle_reduction = min_num((m - t.slip_threshold) / t.slip_threshold, 1.0)
    else:
        t.active = False
        t.throttle_reduction = 0.0


def abs_update(a, slips):
    n = 0.0
    for s in slips:
        n = min_num(n, s)
    if a.slip_threshold > n:
        a.phase = ((a.phase + 1) % 256) % 3
        a.brake_modulation = 0.5 if a.phase == 2 else 1.0
        a.active = True
    else:
        a.phase, a.brake_modulation, a.active = 0, 1.0, False


def esc_update(e, d, act):
    e.yaw_error = d - act
    if abs(e.yaw_error) > e.yaw_error_threshold:
        e.active, e.brake_torque = True, abs(e.yaw_error) * 500.0
    else:
        e.active, e.brake_torque = False, 0.0


def step(car, tires, dt, throttle, brake, steer):
    """tires: the (lateral, longitudinal) PacejkaCoeffs of each corner."""
    st = car.steering
    s = clamp(steer, -1.0, 1.0)
    st.input = s
    a = st.max_wheel_angle
    delta = clamp(s * st.rack_ratio, -a, a)
    car.steering = st
    vel, ori, av = car.velocity, car.orientation, car.angular_velocity
    vx, vz, yaw = vel[0], vel[2], ori[2]
    v = max_num(abs(vx * math.cos(yaw) + vz * math.sin(yaw)), 0.01)
    wheels = [car.wheel(i) for i in range(4)]
    slips = []
    for w in wheels:
        u = w.omega * w.radius
        slips.append((u - v) / max_num(max_num(abs(u), v), 1e-4))
    stab = car.stability
    ft, fb = 1.0, 1.0
    if stab.enabled:
        t_, a_, e_ = stab.tcs, stab.abs, stab.esc
        tcs_update(t_, slips)
        abs_update(a_, slips)
        esc_update(e_, (v / 2.6) * delta, av[1])
        stab.tcs, stab.abs, stab.esc = t_, a_, e_
        ft, fb = 1.0 - t_.throttle_reduction, a_.brake_modulation
    car.stability = stab
    t = throttle * ft
    dr = car.drivetrain
    te = dr.engine_curve.torque_at(dr.engine_rpm)
    ratios = dr.gear_ratios
    in_range = dr.current_gear < len(ratios)
    g = ratios[dr.current_gear] if in_range else 1.0
    td = t * te * g * dr.final_drive * dr.clutch * 0.5
    tb = brake * fb * 2000.0
    t_rear, t_front = td - tb, 0.0 - tb
    fz = car.mass * 9.81 * 0.25
    fx, fy = [0.0] * 4, [0.0] * 4

    def apply(i, alpha, kappa, torque):
        w = wheels[i]
        fx[i], fy[i] = forces(tires[i], alpha, kappa, fz)
        w.fx, w.fy, w.fz, w.grounded = fx[i], fy[i], fz, True
        w.omega = ((torque - w.radius * fx[i]) / w.inertia) * dt + w.omega

    apply(2, wheels[2].slip_angle, wheels[2].slip_ratio, t_rear)
    apply(3, wheels[3].slip_angle, wheels[3].slip_ratio, t_rear)
    for i in (0, 1):
        wheels[i].slip_angle = -delta
        apply(i, -delta, 0.0, t_front)
    for i in range(4):
        car.set_wheel(i, wheels[i])
    sfx = ((fx[0] + fx[1]) + fx[2]) + fx[3]
    sfy = ((fy[0] + fy[1]) + fy[2]) + fy[3]
    vx1 = (sfx / car.mass) * dt + vx
    vz1 = (sfy / car.mass - math.sin(ori[0]) * 9.81) * dt + vz
    vx2 = ((abs(vx1) * (-0.3 * vx1)) / car.mass) * dt + vx1
    pos = car.position
    car.velocity = [vx2, vel[1], vz1]
    car.position = [pos[0] + vx2 * dt, pos[1] + vel[1] * dt, pos[2] + vz1 * dt]
    r = dr.final_drive * ratios[dr.current_gear] if in_range else dr.final_drive
    rpm = ((wheels[2].omega + wheels[3].omega) * 0.5) * r * 60.0 / 6.283185307179586
    rpm = max_num(rpm, dr.engine_curve.idle)
    dr.engine_rpm = min_num(rpm, dr.engine_curve.redline)
    car.drivetrain = dr
    car.gear_display = (dr.current_gear + 1) % 2**32


def state(car):
    """Everything the step may change, as a comparable tuple (floats compared by their bits)."""
    out = [car.velocity, car.position, car.drivetrain.engine_rpm, car.gear_display, car.steering.input]
    for i in range(4):
        w = car.wheel(i)
        out.append((w.omega, w.fx, w.fy, w.fz, w.grounded, w.slip_angle, w.slip_ratio))
    s = car.stability
    out.append((s.tcs.active, s.tcs.throttle_reduction, s.abs.active, s.abs.phase, s.abs.brake_modulation,
                s.esc.active, s.esc.yaw_error, s.esc.brake_torque))
    return repr(out)
