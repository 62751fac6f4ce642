// flycamera.h - the free-flying debug camera every frame's view starts from.
//
// Mouse pixels turn it (0.0025 radians each), W/S/A/D move it in its own
// frame at 50 units a second (Shift x3, Control x0.1). Angles in radians.
#pragma once

#include <vorn/math/vecmath.h>

class CDevice;

class CFlyCamera {
public:
    // Keys held this frame.
    enum { kForward = 1, kBack = 2, kLeft = 4, kRight = 8, kFast = 16, kSlow = 32 };

    CFlyCamera() { Reset(); }
    // At (0, 0, 50) looking down the negative z axis.
    void Reset();
    // One frame of dt seconds with the given mouse motion and keys.
    void Move(float dt, float mouseX, float mouseY, unsigned keys);
    // One frame driven by the device's mouse and keys; resets the mouse motion.
    void Update(float dt, CDevice& input);
    // transpose(R) * translation(-position), R the camera's rotation.
    CMatrix4 GetViewMatrix() const;
    CMatrix4 GetRotation() const;

    CVector3 position;
    float yaw = 0;
    float pitch = 0;
    bool invertPitch = false;

    static constexpr float kPitchLimit = 1.5707964f;
};
