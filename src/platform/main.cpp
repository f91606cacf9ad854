#include <cstdio>

int main(int, char**) {
  std::puts("quorvel: the platform is being built; the clock itself is not drawn yet.");
  return 0;
}
