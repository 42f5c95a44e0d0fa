/*
 * Builds two preset cars and advances a car by one time step. step clamps the steering, takes
 * engine torque at the speed left by the previous step, lets stability control scale throttle and
 * brake, then updates the wheels, chassis velocity, position and finally engine speed. The order
 * matters because later stages read what earlier ones produced. Orientation and angular_velocity
 * are read by step but not changed.
 */
#include "engine/vehicle/vehicle.hpp"

#include <cmath>

#include "engine/common/constants.hpp"
#include "engine/common/errors.hpp"
#include "engine/vehicle/fmath.hpp"

namespace kinetra::vehicle {

namespace {
constexpr double kGravity = 9.81;

// Each corner gets a copy of the same wheel, tyre and suspension; only wheel_positions tells the
// corners apart.
PyVehicle preset(double mass, Vec3 inertia, double cog, double wheel_inertia, double radius,
                 const PyTireModel& tire, const PySuspension& susp, double peak_torque,
                 double wheelbase, double track, double half_track, double y, double front_z,
                 double rear_z) {
  PyVehicle v;
  v.mass = mass;
  v.inertia = inertia;
  v.cog_height = cog;
  v.wheels.fill(PyWheelDynamics::make(wheel_inertia, radius));
  v.tires.fill(tire);
  v.suspensions.fill(susp);
  v.wheel_positions = {Vec3{-half_track, y, front_z}, Vec3{half_track, y, front_z},
                       Vec3{-half_track, y, rear_z}, Vec3{half_track, y, rear_z}};
  v.drivetrain = PyDrivetrain::six_speed(peak_torque);
  v.steering = PySteering::make(wheelbase, track);
  v.stability = PyStabilityControl{};
  v.gear_display = 1;
  return v;
}
}  // namespace

PyVehicle PyVehicle::sedan() {
  return preset(1500.0, {2000.0, 2500.0, 3000.0}, 0.5, 1.5, 0.32, PyTireModel::road_pacejka(0.32),
                PySuspension::macpherson(), 300.0, 2.6, 1.5, 0.75, -0.5, 1.3, -1.2);
}

PyVehicle PyVehicle::racing_car() {
  return preset(700.0, {800.0, 1000.0, 1200.0}, 0.3, 1.0, 0.3, PyTireModel::slick_pacejka(0.3),
                PySuspension::double_wishbone(), 500.0, 2.8, 1.4, 0.7, -0.4, 1.6, -1.6);
}

void PyVehicle::set_vec(Vec3& dst, const std::vector<double>& v) {
  if (v.size() != 3) throw Error::wrong_array_length(3, v.size());
  dst = {v[0], v[1], v[2]};
}

void PyVehicle::check_corner(size_t i) {
  if (i >= kWheels) throw Error::wrong_array_length(kWheels, i);
}

double PyVehicle::forward_speed() const {
  // The heading lies in the x-z plane, so yaw 0 points along x and a quarter turn along z.
  const double yaw = orientation[2];
  return std::cos(yaw) * velocity[0] + std::sin(yaw) * velocity[2];
}

void PyVehicle::step(double dt, double throttle, double brake, double steer) {
  // Everything that can refuse the step is checked before anything changes.
  steering.check_limit();
  PyDrivetrain& dr = drivetrain;
  const double te = dr.engine_curve.torque_at(dr.engine_rpm);

  const double s = clamp_num(steer, -1.0, 1.0);
  // Storing the clamped input keeps front_angle in agreement with delta below.
  steering.input = s;
  const double a = steering.max_wheel_angle;
  const double delta = clamp_num(s * steering.rack_ratio, -a, a);

  const double vx = velocity[0];
  const double vz = velocity[2];
  const double yaw = orientation[2];
  // The absolute value drops the direction of travel, and the 0.01 floor makes a car at rest with
  // still wheels read as slip -1.
  const double v = max_num(std::fabs(vx * std::cos(yaw) + vz * std::sin(yaw)), 0.01);

  double slips[kWheels];
  for (size_t i = 0; i < kWheels; ++i) {
    const double u = wheels[i].omega * wheels[i].radius;
    slips[i] = (u - v) / max_num(max_num(std::fabs(u), v), 1e-4);
  }

  // ft scales the throttle and fb the brake; the slips serve this call only and are not stored on
  // the wheels.
  const auto [ft, fb] = stability.update(slips, kWheels, (v / 2.6) * delta, angular_velocity[1]);
  const double t = throttle * ft;

  // A gear index past the table falls back to ratio 1 instead of reading out of bounds.
  const bool in_range = dr.current_gear < dr.gear_ratios.size();
  const double g = in_range ? dr.gear_ratios[dr.current_gear] : 1.0;
  // Half of the drive torque goes to each rear wheel; the front wheels receive braking only.
  const double td = t * te * g * dr.final_drive * dr.clutch * 0.5;
  const double tb = brake * fb * 2000.0;
  const double t_rear = td - tb;
  const double t_front = 0.0 - tb;
  // Static load, a quarter of the weight on each wheel: 1500 kg gives 3678.75 N.
  const double fz = mass * kGravity * 0.25;

  double fx[kWheels];
  double fy[kWheels];
  // Evaluates one tyre, records its forces on the wheel, then changes the spin by the torque less
  // the road reaction radius * fx.
  auto apply = [&](size_t i, double alpha, double kappa, double torque) {
    PyWheelDynamics& w = wheels[i];
    const auto f = tires[i].compute_forces(alpha, kappa, fz);
    fx[i] = f.first;
    fy[i] = f.second;
    w.fx = f.first;
    w.fy = f.second;
    w.fz = fz;
    w.grounded = true;
    w.omega = ((torque - w.radius * f.first) / w.inertia) * dt + w.omega;
  };
  apply(2, wheels[2].slip_angle, wheels[2].slip_ratio, t_rear);
  apply(3, wheels[3].slip_angle, wheels[3].slip_ratio, t_rear);
  for (size_t i = 0; i < 2; ++i) {
    wheels[i].slip_angle = -delta;
    apply(i, -delta, 0.0, t_front);
  }

  const double sum_fx = ((fx[0] + fx[1]) + fx[2]) + fx[3];
  const double sum_fy = ((fy[0] + fy[1]) + fy[2]) + fy[3];
  const double vx1 = (sum_fx / mass) * dt + vx;
  const double vz1 = (sum_fy / mass - std::sin(orientation[0]) * kGravity) * dt + vz;
  // Quadratic drag, where the absolute value keeps the force opposed to the motion: at vx1 = 30 it
  // is -270 before dividing by mass.
  const double vx2 = ((std::fabs(vx1) * (-0.3 * vx1)) / mass) * dt + vx1;
  velocity[0] = vx2;
  velocity[2] = vz1;
  // Positions advance with the velocities just computed, not those from the start of the step.
  position[0] += vx2 * dt;
  position[1] += velocity[1] * dt;
  position[2] += vz1 * dt;

  const double r = in_range ? dr.final_drive * dr.gear_ratios[dr.current_gear] : dr.final_drive;
  // Rear wheels averaging 100 rad/s with r = 4 give about 3820 rpm.
  double rpm = ((wheels[2].omega + wheels[3].omega) * 0.5) * r * 60.0 / kTwoPi;
  // Idle is applied before redline, so redline wins if the two ever cross.
  rpm = max_num(rpm, dr.engine_curve.idle);
  dr.engine_rpm = min_num(rpm, dr.engine_curve.redline);
  // Gear indices start at 0, the display at 1.
  gear_display = static_cast<uint32_t>(dr.current_gear + 1);
}

}  // namespace kinetra::vehicle
