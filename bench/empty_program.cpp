// Does nothing: the yardstick for the whole-program timing, built like the programs and loading
// the same C++ runtime (see CMakeLists.txt).
int main() {
  return 0;
}
