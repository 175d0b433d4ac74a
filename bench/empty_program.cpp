// Does nothing: the yardstick for the whole-program timing, built like the programs.
int main() {
  return 0;
}
