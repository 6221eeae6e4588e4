#pragma once
// Copies of results for the windows that keep them (the results window keeps one per slot and
// test). A copy is made by the copy constructor of the result's own class: deep, except where
// that class says otherwise (the impulse-response result shares its sub-results with its copies).
#include <memory>

#include "engine/results/TestData.h"

// A copy of from; null when from's class has no entry here yet (one line per result class in
// ResultCopy.cpp).
std::unique_ptr<TestData> CopyResult(const TestData& from);
