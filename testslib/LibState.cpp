/*
 * Owns the process-wide records and hands them out by reference, so what a generator writes is
 * what its analyser later reads. ThdAc frequencies share the two tone tables' storage.
 */
#include "testslib/LibState.h"

#include <cassert>

#include "testslib/LibLevel.h"
#include "testslib/LibSpectrum.h"

namespace testslib {

namespace {

ToneTable ctToneTable;
ToneTable frToneTable;
ImdSweepState imdSweepState;
ThdAcPlan thdAcPlan;
TablesGenerated tablesGenerated;

}  // namespace

ToneTable& LibCtToneTable()
{
    return ctToneTable;
}

ToneTable& LibFrToneTable()
{
    return frToneTable;
}

TablesGenerated& ToneTablesGenerated()
{
    return tablesGenerated;
}

ImdSweepState& LibImdSweepState()
{
    return imdSweepState;
}

ThdAcPlan& LibThdAcPlan()
{
    return thdAcPlan;
}

float& ThdAcToneFrequency(int i)
{
    assert(i >= 0 && i < kMaxThdAcTones);
    // Index 135 is the last CT entry; 136 becomes entry 0 of the FR table.
    if (i < kToneCount)
        return ctToneTable[static_cast<std::size_t>(i)].frequency;
    return frToneTable[static_cast<std::size_t>(i - kToneCount)].frequency;
}

void ResetLibState()
{
    // Assigned in place, so references already handed out stay valid.
    ctToneTable = {};
    frToneTable = {};
    imdSweepState = {};
    thdAcPlan = {};
    tablesGenerated = {};
    SharedSpectrum() = {};
    LibSrand(1);
}

}  // namespace testslib
