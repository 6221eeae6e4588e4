#pragma once
// The result class of each test, for readers that rebuild results from ResultBlobs.
#include <memory>

#include "engine/results/TestData.h"

// A new, empty result of the class of testId (TestId order); null for a test whose result class
// this program does not have.
std::unique_ptr<TestData> NewResultOfTest(int testId);
