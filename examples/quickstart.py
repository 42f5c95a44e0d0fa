"""A ball dropped onto static ground, stepped at 60 Hz."""
from kinetra import PhysicsWorld, RigidBodyConfig

world = PhysicsWorld(gy=-9.81)

ball = RigidBodyConfig.dynamic(mass=1.0, y=5.0)
ball.add_sphere(radius=0.5)
ball.set_restitution(0.5)
ball_handle = world.add_rigid_body(ball)

# Contacts are found between sphere colliders, so the ground is a large sphere whose top is at y = 0.
ground = RigidBodyConfig.static_body(y=-100.0)
ground.add_sphere(radius=100.0)
world.add_rigid_body(ground)

for frame in range(1, 181):
    world.step(1.0 / 60.0)
    if frame % 15 == 0:
        x, y, z = world.get_position(ball_handle)
        print(f"t={world.time():5.2f} s  height={y:6.3f} m  contacts={world.contact_count()}")
        for contact in world.get_contacts():
            print("   ", contact)

print(world)
