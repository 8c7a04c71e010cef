/*
 * Passes the arguments after the program name to Run; an exception Run lets through becomes one
 * error line and kFailed.
 */
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "simulator/tool/commands.h"

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tarvex::sim::tool::Run(args, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "tarvex-sim: " << e.what() << "\n";
    return tarvex::sim::tool::kFailed;
  }
}
