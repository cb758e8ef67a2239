// Orvel 3D maths — state and helpers shared by the library's files.
//
// The number space: a kind table and a data table, both keyed by the object's
// number. Commands name their operands with a role ("result vector",
// "matrix a" ...); Operands() checks kinds and existence in one go and
// reports the first fault as every command reports it.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "common/numbered_list.hpp"
#include "maths/formulas.hpp"
#include "maths/maths.hpp"

namespace orvel::maths {

//------------------------------------------------------------------------------
// Defines
//------------------------------------------------------------------------------
// Kind codes of the kind table.
enum Kind : uint32_t { kVector2 = 1, kVector3 = 2, kVector4 = 3, kMatrix = 4 };

// Runtime error numbers.
constexpr uint32_t kErrorVector = 7801;  // vector missing, wrong kind, not created
constexpr uint32_t kErrorMatrix = 7802;  // matrix missing, not created; wrong kind in
                                         // the matrix arithmetic and rotation commands

// The kind of an N-component vector.
template <int N>
constexpr Kind VectorKind() { return N == 2 ? kVector2 : N == 3 ? kVector3 : kVector4; }

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------
struct MathsState {
    NumberedList<uint32_t> kinds;  // number -> kind code (owned, one uint32_t each)
    NumberedList<float> data;      // number -> 2, 3, 4 or 16 floats (owned arrays)
    bool coreDataReceived = false; // PassCoreData has run: missing objects set errors
};

extern MathsState gMaths;

//------------------------------------------------------------------------------
// Number space
//------------------------------------------------------------------------------
// Number of floats an object of the kind holds.
constexpr int FloatCount(Kind kind) { return kind == kMatrix ? 16 : static_cast<int>(kind) + 1; }

// The kind code of a number; 0 when it holds nothing.
uint32_t KindOf(int number);
// Delete whatever object has the number (nothing when it holds none).
void DeleteObject(int number);
// Replace whatever has the number with a new all-zero object of the kind.
// On failure reports (7801 / 7802 and "Failed to create ...") and returns 0.
int CreateObject(int number, Kind kind);

//------------------------------------------------------------------------------
// Operand checks
//------------------------------------------------------------------------------
struct Operand {
    int number;
    Kind kind;
    const char* role;  // "result vector", "vector a" ... for the message
};

// Check every operand of a command, in argument order: first that no number
// holds an object of another kind (error wrongKindError, no message), then
// that each object exists (the first missing one sets 7801 for a vector or
// 7802 for a matrix and shows "<command> - <role> does not exist"). True when
// the command may go on.
bool Operands(const char* command, uint32_t wrongKindError, std::initializer_list<Operand> operands);

// Copies of an object's data; the number must hold an object of that size
// (checked by Operands first).
template <int N>
Vec<N> ReadVec(int number) {
    Vec<N> v;
    std::memcpy(v.data(), gMaths.data.Find(number), sizeof v);
    return v;
}
template <int N>
void WriteVec(int number, const Vec<N>& v) {
    std::memcpy(gMaths.data.Find(number), v.data(), sizeof v);
}
Matrix ReadMatrix(int number);
void WriteMatrix(int number, const Matrix& m);

}  // namespace orvel::maths
