"""Vehicle step: car-steps per second through the Python interface.

Scenes (dt 1/240 s each): "launch" is a sedan from rest at full throttle; "corner" is a racing car
at 30 m/s with a steady steering input and stored rear slip; "brake" is a sedan at 25 m/s under
full braking with the driver aids working. Each scene steps one car STEPS times after a short
warm-up; the table prints the wall time and the car-steps per second, best of three runs.
"""
import time

from _common import machine
from kinetra import vehicle

STEPS = 200_000
DT = 1.0 / 240.0


def launch():
    return vehicle.PyVehicle.sedan(), (DT, 1.0, 0.0, 0.0)


def corner():
    car = vehicle.PyVehicle.racing_car()
    car.velocity = [30.0, 0.0, 0.0]
    for i in (2, 3):
        w = car.wheel(i)
        w.slip_ratio, w.slip_angle = 0.05, -0.02
        car.set_wheel(i, w)
    return car, (DT, 0.7, 0.0, 0.4)


def brake():
    car = vehicle.PyVehicle.sedan()
    car.velocity = [25.0, 0.0, 0.0]
    return car, (DT, 0.0, 1.0, 0.0)


def run(scene):
    best = float("inf")
    for _ in range(3):
        car, args = scene()
        step = car.step
        for _ in range(1000):
            step(*args)
        t0 = time.perf_counter()
        for _ in range(STEPS):
            step(*args)
        best = min(best, time.perf_counter() - t0)
    return best


def main():
    print(f"vehicle step, {STEPS} steps per scene, {machine()}")
    print(f"{'scene':<8} {'seconds':>9} {'car-steps/s':>13}")
    for name, scene in (("launch", launch), ("corner", corner), ("brake", brake)):
        t = run(scene)
        print(f"{name:<8} {t:>9.3f} {STEPS / t:>13,.0f}")


if __name__ == "__main__":
    main()
