// test_flycamera.cpp - the debug camera: start pose, turning and clamping,
// speeds, the view matrix, and the device's keys and mouse driving it.
#include "player/flycamera.h"
#include "gfx/ogldevice.h"
#include "support/gl_fixture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectPoint(const CVector3& got, float x, float y, float z, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
    EXPECT_NEAR(got.z, z, tolerance);
}

TEST(FlyCamera, StillCameraLooksDownNegativeZFromFifty) {
    CFlyCamera camera;
    camera.Move(0.5f, 0, 0, 0);
    ExpectPoint(camera.position, 0, 0, 50);
    CMatrix4 view = camera.GetViewMatrix();
    // The origin lies 50 units in front (negative eye z); a point to the
    // right stays to the right.
    ExpectPoint(view.TransformPoint(CVector3(0, 0, 0)), 0, 0, -50);
    ExpectPoint(view.TransformPoint(CVector3(1, 2, 0)), 1, 2, -50);
}

TEST(FlyCamera, SpeedsFollowTheModifierKeys) {
    struct Case {
        unsigned keys;
        float dz; // after one second, from z = 50
        float dx;
    };
    const Case cases[] = {
        {CFlyCamera::kForward, -50, 0},
        {CFlyCamera::kBack, 50, 0},
        {CFlyCamera::kForward | CFlyCamera::kBack, 0, 0},
        {CFlyCamera::kRight, 0, 50},
        {CFlyCamera::kLeft, 0, -50},
        {CFlyCamera::kForward | CFlyCamera::kFast, -150, 0},
        {CFlyCamera::kForward | CFlyCamera::kSlow, -5, 0},
        {CFlyCamera::kForward | CFlyCamera::kFast | CFlyCamera::kSlow, -15, 0},
    };
    for (const Case& c : cases) {
        CFlyCamera camera;
        camera.Move(1, 0, 0, c.keys);
        ExpectPoint(camera.position, c.dx, 0, 50 + c.dz, 1e-3f);
    }
}

TEST(FlyCamera, MouseTurnsAndPitchIsClamped) {
    CFlyCamera camera;
    camera.Move(0, 400, -200, 0);
    EXPECT_FLOAT_EQ(camera.yaw, 1.0f);
    EXPECT_FLOAT_EQ(camera.pitch, -0.5f);
    camera.Move(0, 0, 1e6f, 0);
    EXPECT_FLOAT_EQ(camera.pitch, CFlyCamera::kPitchLimit);
    camera.Move(0, 0, -1e7f, 0);
    EXPECT_FLOAT_EQ(camera.pitch, -CFlyCamera::kPitchLimit);
    camera.invertPitch = true;
    camera.pitch = 0;
    camera.Move(0, 0, 100, 0);
    EXPECT_FLOAT_EQ(camera.pitch, -0.25f);
}

TEST(FlyCamera, ForwardFollowsTheHeading) {
    // Turned a quarter to the right (mouse right), forward runs along +x.
    CFlyCamera camera;
    camera.Move(0, static_cast<float>(M_PI / 2 / 0.0025), 0, 0);
    camera.Move(1, 0, 0, CFlyCamera::kForward);
    ExpectPoint(camera.position, 50, 0, 50, 1e-2f);
    // And the view puts a point further along +x straight ahead.
    ExpectPoint(camera.GetViewMatrix().TransformPoint(CVector3(60, 0, 50)), 0, 0, -10, 1e-3f);
}

TEST(FlyCamera, DeviceKeysAndMouseDriveIt) {
    COGLDevice* device = OpenTestDevice();
    ASSERT_NE(device, nullptr);
    device->SetMouseCapture(false);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&focus);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_W;
    SDL_PushEvent(&key);
    key.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
    SDL_PushEvent(&key);
    device->PumpMessages();
    device->SetMouseCapture(true);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.yrel = 40;
    SDL_PushEvent(&motion);
    device->PumpMessages();

    CFlyCamera camera;
    camera.Update(0.1f, *device);
    EXPECT_FLOAT_EQ(camera.pitch, 0.1f);
    EXPECT_FLOAT_EQ(device->GetMouseDelta().y, 0) << "the camera resets the motion it read";
    // 150 units a second along the camera's forward, pitched by 0.1.
    EXPECT_NEAR(camera.position.z, 50 - 15 * std::cos(0.1f), 1e-3f);
    EXPECT_NEAR(std::fabs(camera.position.y), 15 * std::sin(0.1f), 1e-3f);

    key.type = SDL_KEYUP;
    SDL_PushEvent(&key);
    key.key.keysym.scancode = SDL_SCANCODE_W;
    SDL_PushEvent(&key);
    device->SetMouseCapture(false);
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus);
    device->PumpMessages();
    device->SetMouseCapture(true);
}

} // namespace
