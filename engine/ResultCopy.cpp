#include "engine/ResultCopy.h"

#include <typeinfo>

#include "engine/TestDataCT.h"
#include "engine/TestDataDR.h"
#include "engine/TestDataFR.h"
#include "engine/TestDataFRS.h"
#include "engine/TestDataIMD.h"
#include "engine/TestDataImdSwept.h"
#include "engine/TestDataMLS.h"
#include "engine/TestDataNoise.h"
#include "engine/TestDataTHD.h"
#include "engine/TestDataThdAc.h"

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
