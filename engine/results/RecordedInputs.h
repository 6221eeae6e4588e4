#pragma once
// The graphs of a result one of whose inputs recorded nothing of the test signal from the start
// (TestData::inputsWithoutSignal): the rows or curves read on that input are the input's own
// noise, so they are drawn as "no value" (-400 dB, below every view and left out of the level
// fit) and the other input's stay as they are.
#include <memory>

#include "engine/results/ResultContainers.h"
#include "engine/results/TestData.h"

// The data a graph of result draws: data itself when every input recorded the test signal (or
// data is null), else a copy, kept in `copy`, whose row r (0 left, 1 right) is -400 dB where
// input r recorded nothing.
const SpectrumData* RowsOfRecordedInputs(const SpectrumData* data, const TestData& result,
                                         std::unique_ptr<SpectrumData>& copy);

// The same for curves: curve c was read on input inputOfCurve[c] (curves past the second keep
// their values).
const FRData* CurvesOfRecordedInputs(const FRData* data, const TestData& result, const int (&inputOfCurve)[2],
                                     std::unique_ptr<FRData>& copy);
