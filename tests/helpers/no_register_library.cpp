// A loadable library without a registration entry point.

extern "C" long SomethingElse() {
  return 1;
}
