/*
 * Declares the ready-built layouts that the dialog constructors pass to their base class.
 */
#pragma once
// The window templates of the statistics windows.
#include "platform/ui/DialogTemplate.h"

namespace stats {

// The number is the id its definition gives Build first. Build runs at start-up, so static
// initialisers in other files may find these not yet filled.
extern const ui::DialogTemplate kCrosstalkTemplate;       // 1351
extern const ui::DialogTemplate kDynamicRangeTemplate;    // 1340
extern const ui::DialogTemplate kFrequencyResponseTemplate;  // 139
extern const ui::DialogTemplate kThdSetOfTonesTemplate;   // 191
extern const ui::DialogTemplate kImdTemplate;             // 1350
extern const ui::DialogTemplate kImdSweptTemplate;        // 1370
extern const ui::DialogTemplate kNoiseTemplate;           // 140
extern const ui::DialogTemplate kThdTemplate;             // 1341

}  // namespace stats
