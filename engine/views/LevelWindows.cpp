/*
 * Keeps one pair of creation functions for the level windows and passes each request on to the
 * matching one.
 */
#include "engine/views/LevelWindows.h"

#include <utility>

namespace {

// Process-wide: installed once by the program at start-up, or by a test.
LevelWindowFactory& Factory()
{
    static LevelWindowFactory factory;
    return factory;
}

}  // namespace

void SetLevelWindowFactory(LevelWindowFactory factory)
{
    Factory() = std::move(factory);
}

CalibrationMeterWindow* CreateCalibrationMeterWindow(CWnd* owner, int* openFlag, int* result)
{
    // Each function is tested by itself, so a factory that fills in just one of the two still
    // works and the other request gives null.
    const auto& create = Factory().createMeter;
    return create ? create(owner, openFlag, result) : nullptr;
}

CalibrationPlaybackWindow* CreateCalibrationPlaybackWindow(CWnd* owner,
                                                           CalibrationPlaybackWindow** openSlot)
{
    const auto& create = Factory().createPlayback;
    return create ? create(owner, openSlot) : nullptr;
}

void ResetLevelWindowFactory()
{
    Factory() = LevelWindowFactory{};
}
