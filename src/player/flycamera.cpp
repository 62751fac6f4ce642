// flycamera.cpp - the debug camera's motion and view matrix.
#include "player/flycamera.h"

#include "gfx/device.h"

void CFlyCamera::Reset() {
    position = CVector3(0, 0, 50);
    yaw = 0;
    pitch = 0;
}

CMatrix4 CFlyCamera::GetRotation() const {
    // Yaw and pitch are negated into the heading-pitch-bank rotation that both movement and the
    // view use.
    return CMatrix4::HeadingPitchBank(-yaw, -pitch, 0);
}

void CFlyCamera::Move(float dt, float mouseX, float mouseY, unsigned keys) {
    yaw += mouseX * 0.0025f;
    // Each mouse unit turns 0.0025 radians; invertPitch flips only the vertical axis.
    pitch += (invertPitch ? -mouseY : mouseY) * 0.0025f;
    if (pitch > kPitchLimit) pitch = kPitchLimit;
    if (pitch < -kPitchLimit) pitch = -kPitchLimit;

    float forward = 0, strafe = 0;
    // Negative z is forward, the way the camera looks after Reset; opposite keys held together
    // cancel to 0.
    if (keys & kForward) forward = -1;
    if (keys & kBack) forward += 1;
    if (keys & kLeft) strafe = -1;
    if (keys & kRight) strafe += 1;
    if (keys & kFast) {
        forward *= 3;
        strafe *= 3;
    }
    if (keys & kSlow) {
        forward *= 0.1f;
        strafe *= 0.1f;
    }
    // With the dt * 5 below, base speed is 10 * 5 = 50 units a second; Shift gives 150, Control 5,
    // both 15.
    forward *= 10;
    strafe *= 10;
    CVector3 step = GetRotation().TransformPoint(CVector3(strafe, 0, forward));
    position += step * (dt * 5);
}

void CFlyCamera::Update(float dt, CDevice& input) {
    CVector2 mouse = input.GetMouseDelta();
    unsigned keys = 0;
    if (input.IsKeyDown(kKeyW)) keys |= kForward;
    if (input.IsKeyDown(kKeyS)) keys |= kBack;
    if (input.IsKeyDown(kKeyA)) keys |= kLeft;
    if (input.IsKeyDown(kKeyD)) keys |= kRight;
    if (input.IsKeyDown(kKeyShift)) keys |= kFast;
    if (input.IsKeyDown(kKeyControl)) keys |= kSlow;
    Move(dt, mouse.x, mouse.y, keys);
    // Clearing the delta after use makes the next frame see only new mouse motion.
    input.ResetMouseDelta();
}

CMatrix4 CFlyCamera::GetViewMatrix() const {
    // The rotation's transpose is its inverse, and the translation applies first, moving the world
    // so the camera sits at the origin.
    return GetRotation().Transposed() * CMatrix4::Translation(-position.x, -position.y, -position.z);
}
