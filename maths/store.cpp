// Orvel 3D maths — the number space, operand checks and entry points.
//
// Vectors and matrices share one number space kept in two tables: the kind
// table (number -> kind code) and the data table (number -> floats). Creating
// an object first deletes whatever held its number. The other libraries read
// objects by value through GetVector2 ... GetMatrix.

#include <new>
#include <string>

#include "maths/maths_internal.hpp"

#include <orvel/maths.hpp>

namespace orvel::maths {

MathsState gMaths;

//------------------------------------------------------------------------------
// Number space
//------------------------------------------------------------------------------
uint32_t KindOf(int number) {
    const uint32_t* kind = gMaths.kinds.Find(number);
    return kind ? *kind : 0;
}

void DeleteObject(int number) {
    delete gMaths.kinds.Remove(number);
    delete[] gMaths.data.Remove(number);
}

int CreateObject(int number, Kind kind) {
    DeleteObject(number);
    auto* code = new (std::nothrow) uint32_t(kind);
    auto* data = new (std::nothrow) float[FloatCount(kind)]();
    if (!code || !data) {
        delete code;
        delete[] data;
        core::SetError(kind == kMatrix ? kErrorMatrix : kErrorVector);
        core::ErrorMessage(kind == kMatrix ? "Failed to create matrix" : "Failed to create vector");
        return 0;
    }
    gMaths.kinds.Add(number, code);
    gMaths.data.Add(number, data);
    return 1;
}

static void DeleteAll() {
    gMaths.kinds.ForEach([](int32_t, uint32_t* kind) { delete kind; });
    gMaths.data.ForEach([](int32_t, float* data) { delete[] data; });
    gMaths.kinds.Clear();
    gMaths.data.Clear();
}

//------------------------------------------------------------------------------
// Operand checks
//------------------------------------------------------------------------------
bool Operands(const char* command, uint32_t wrongKindError, std::initializer_list<Operand> operands) {
    for (const Operand& o : operands) {
        uint32_t kind = KindOf(o.number);
        if (kind != 0 && kind != o.kind) {
            core::SetError(wrongKindError);
            return false;
        }
    }
    for (const Operand& o : operands) {
        if (gMaths.kinds.Contains(o.number)) continue;
        if (gMaths.coreDataReceived) core::SetError(o.kind == kMatrix ? kErrorMatrix : kErrorVector);
        std::string text = std::string(command) + " - " + o.role + " does not exist";
        core::ErrorMessage(text.c_str());
        return false;
    }
    return true;
}

Matrix ReadMatrix(int number) {
    Matrix m;
    std::memcpy(&m, gMaths.data.Find(number), sizeof m);
    return m;
}

void WriteMatrix(int number, const Matrix& m) {
    std::memcpy(gMaths.data.Find(number), &m, sizeof m);
}

//------------------------------------------------------------------------------
// Interface for other libraries
//------------------------------------------------------------------------------
Vector2 GetVector2(int number) {
    if (!Operands("GetVector2", kErrorVector, {{number, kVector2, "vector"}})) return {};
    Vec<2> v = ReadVec<2>(number);
    return {v[0], v[1]};
}

Vector3 GetVector3(int number) {
    if (!Operands("GetVector3", kErrorVector, {{number, kVector3, "vector"}})) return {};
    Vec<3> v = ReadVec<3>(number);
    return {v[0], v[1], v[2]};
}

Vector4 GetVector4(int number) {
    if (!Operands("GetVector4", kErrorVector, {{number, kVector4, "vector"}})) return {};
    Vec<4> v = ReadVec<4>(number);
    return {v[0], v[1], v[2], v[3]};
}

Matrix GetMatrix(int number) {
    if (!Operands("GetMatrix", kErrorVector, {{number, kMatrix, "matrix"}})) return {};
    return ReadMatrix(number);
}

Viewport CurrentViewport() {
    const CoreData* core = core::GetCoreData();
    return {0, 0, static_cast<uint32_t>(core->displayWidth > 0 ? core->displayWidth : 0),
            static_cast<uint32_t>(core->displayHeight > 0 ? core->displayHeight : 0), 0.0f, 1.0f};
}

//------------------------------------------------------------------------------
// Library entry points
//------------------------------------------------------------------------------
bool Constructor() { return true; }

// Objects do not outlive the engine: a restarted engine starts with none.
void Destructor() { DeleteAll(); }

// Errors go through the core's set-error routine, which knows the record.
void SetErrorHandler(ErrorRecord*) {}

void PassCoreData(CoreData*) { gMaths.coreDataReceived = true; }

// The device and the camera data are read when needed; nothing is kept.
void RefreshD3D(int) {}

extern const core::LibraryEntries kEntries = {
    &Constructor, &Destructor, &SetErrorHandler, &PassCoreData, nullptr, &RefreshD3D,
};

}  // namespace orvel::maths

//------------------------------------------------------------------------------
// Commands: objects
//------------------------------------------------------------------------------
namespace orvel {

using namespace maths;

int MakeVector2(int number) { return CreateObject(number, kVector2); }
int MakeVector3(int number) { return CreateObject(number, kVector3); }
int MakeVector4(int number) { return CreateObject(number, kVector4); }
int MakeMatrix(int number) { return CreateObject(number, kMatrix); }

int DeleteVector2(int number) { DeleteObject(number); return 1; }
int DeleteVector3(int number) { DeleteObject(number); return 1; }
int DeleteVector4(int number) { DeleteObject(number); return 1; }
int DeleteMatrix(int number) { DeleteObject(number); return 1; }

int MathsObjectExist(int number) { return gMaths.kinds.Contains(number) ? 1 : 0; }

}  // namespace orvel
