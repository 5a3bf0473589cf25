// The first floor of the run benchmark: a static C++ program that prints one line
// and ends. Its cost is starting and ending a process.
#include <cstdio>

int main() {
  std::fputs("hello\n", stdout);
  return 0;
}
