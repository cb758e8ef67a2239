// Orvel core — the program entry point: start the engine, run AppMain, end.

#include "core/engine.hpp"

int main(int argc, char** argv) { return orvel::core::RunProgram(argc, argv); }
