// Files and memory blocks: a folder made; a file written with a line of
// text, a byte, a word, a long and a float, then read back; a copy made and
// the folder listed; a memory block filled with numbers, saved into a file
// and read back into a second block, then compared; everything printed.
//
// Keys: any key ends (the folder is removed).

#include <orvel.hpp>

using namespace orvel;

const char* const kFolder = "orvel-files-example";

void AppMain() {
    SetWindowTitle("Files and memory blocks");
    SetInk(RGB(230, 230, 230), 0);

    if (PathExist(kFolder)) DeleteDirectory(kFolder);
    MakeDirectory(kFolder);
    const std::string values = std::string(kFolder) + "/values.dat";

    // Typed values go in little-endian; a string ends with CR LF.
    OpenToWrite(1, values.c_str());
    WriteString(1, "Hello, file");
    WriteByte(1, 200);
    WriteWord(1, 60000);
    WriteLong(1, -123456);
    WriteFloat(1, 3.25f);
    CloseFile(1);
    Print("Wrote " + values + ": " + Str(static_cast<int>(FileSize(values.c_str()))) + " bytes");

    OpenToRead(1, values.c_str());
    const std::string line = ReadString(1);
    const int byte = ReadByte(1), word = ReadWord(1), number = ReadLong(1);
    const float real = ReadFloat(1);
    CloseFile(1);
    Print("Read back: \"" + line + "\", " + Str(byte) + ", " + Str(word) + ", " + Str(number) + ", " + Str(real));

    CopyFile(values.c_str(), (std::string(kFolder) + "/copy.dat").c_str());

    // A memory block of sixteen squares, written into a file (its size, then
    // its bytes) and read back into block 2.
    MakeMemblock(1, 64);
    for (int i = 0; i < 16; ++i) WriteMemblockDword(1, i * 4, i * i);
    const std::string blockFile = std::string(kFolder) + "/block.dat";
    OpenToWrite(2, blockFile.c_str());
    WriteMemblock(2, 1);
    CloseFile(2);
    OpenToRead(2, blockFile.c_str());
    ReadMemblock(2, 2);
    CloseFile(2);
    int same = 0;
    for (int i = 0; i < 16; ++i)
        if (MemblockDword(2, i * 4) == MemblockDword(1, i * 4)) ++same;
    Print("Memory block 1: " + Str(GetMemblockSize(1)) + " bytes, saved in " + blockFile);
    Print("Block 2, read back: " + Str(GetMemblockSize(2)) + " bytes, " + Str(same) + " of 16 values the same");
    PrintInline("The squares from block 2:");
    for (int i = 0; i < 16; ++i) PrintInline(" " + Str(static_cast<int>(MemblockDword(2, i * 4))));
    PrintBlankLine();
    // Single bytes and words can be read anywhere in a block.
    Print("Byte 36 of block 2 is " + Str(MemblockByte(2, 36)) + ", the word at 60 is " + Str(MemblockWord(2, 60)));
    PrintBlankLine();

    // The folder's listing: value A is 1 for folders.
    SetDir(kFolder);
    Print("In " + GetDir() + ":");
    PerformChecklistForFiles();
    for (int i = 1; i <= ChecklistQuantity(); ++i) {
        const std::string name = ChecklistString(i);
        if (ChecklistValueA(i)) Print("  <dir> " + name);
        else Print("  " + name + "  " + Str(static_cast<int>(FileSize(name.c_str()))) + " bytes");
    }
    SetDir("..");
    PrintBlankLine();
    Print("Runtime error number: " + Str(static_cast<int>(GetRuntimeError())) + " (0: none)");
    Print("Press any key to end; the folder is removed.");
    WaitKey();

    DeleteMemblock(2);
    DeleteMemblock(1);
    DeleteDirectory(kFolder);
}
