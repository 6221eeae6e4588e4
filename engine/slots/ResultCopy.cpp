#include "engine/slots/ResultCopy.h"

#include <typeinfo>

#include "engine/measurements/crosstalk/TestDataCT.h"
#include "engine/measurements/dr/TestDataDR.h"
#include "engine/measurements/fr/TestDataFR.h"
#include "engine/measurements/swept-sine/TestDataFRS.h"
#include "engine/measurements/imd/TestDataIMD.h"
#include "engine/measurements/swept-imd/TestDataImdSwept.h"
#include "engine/measurements/impulse/TestDataMLS.h"
#include "engine/measurements/noise/TestDataNoise.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/measurements/thd-tones/TestDataThdAc.h"

namespace {

// The exact class is compared: a result class derived from another must get its own line, or
// its copy would be sliced to the base class.
template <class Result>
std::unique_ptr<TestData> CopyAs(const TestData& from)
{
    if (typeid(from) != typeid(Result))
        return nullptr;
    return std::make_unique<Result>(static_cast<const Result&>(from));
}

using Copier = std::unique_ptr<TestData> (*)(const TestData&);

// One line per result class.
constexpr Copier kCopiers[] = {
    CopyAs<TestDataFR>,
    CopyAs<TestDataNoise>,
    CopyAs<TestDataDR>,
    CopyAs<TestDataTHD>,
    CopyAs<TestDataIMD>,
    CopyAs<TestDataCT>,
    CopyAs<TestDataImdSwept>,
    CopyAs<TestDataFRS>,
    CopyAs<TestDataThdAc>,
    CopyAs<TestDataMLS>,
};

}  // namespace

std::unique_ptr<TestData> CopyResult(const TestData& from)
{
    for (const Copier copy : kCopiers)
        if (std::unique_ptr<TestData> copied = copy(from))
            return copied;
    return nullptr;
}
