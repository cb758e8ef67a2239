// Orvel common — the number checks a command makes on a NumberedList: the
// number in range first, then a record under it.
//
// Each library has its own range and error numbers and stores errors its own
// way (the core's runtime error record); the check takes them as arguments
// and reports a failure through `fail(errorNumber)`.
#pragma once

#include <cstdint>

#include "common/numbered_list.hpp"

namespace orvel {

// The numbers a list takes and the errors a command stores for a bad one.
struct NumberRange {
    int32_t max;              // numbers run from 1 to max
    uint32_t rangeError;      // a number outside them
    uint32_t missingError;    // a number in range with no record
};

// True when the number is in range; otherwise fail(range.rangeError).
template <typename Fail>
bool NumberInRange(int32_t number, const NumberRange& range, Fail&& fail) {
    if (number >= 1 && number <= range.max) return true;
    fail(range.rangeError);
    return false;
}

// The record of a number in range (else fail(range.rangeError)) that is in
// the list (else fail(range.missingError)); null after a failure.
template <typename Record, typename Fail>
Record* CheckedRecord(const NumberedList<Record>& list, int32_t number, const NumberRange& range, Fail&& fail) {
    if (!NumberInRange(number, range, fail)) return nullptr;
    Record* record = list.Find(number);
    if (!record) fail(range.missingError);
    return record;
}

}  // namespace orvel
