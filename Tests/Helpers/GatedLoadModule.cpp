// A library whose loading holds the dynamic loader until it is let go: its one function is an
// indirect function, whose resolver the loader calls while it links the library (with the locks a
// load takes held, as it holds them while it links a large library). The resolver writes a byte to
// descriptor 988, saying the loader is held, and then waits until it can read a byte from
// descriptor 987. Where nothing is open it neither says nor waits.
//
// The resolver runs before the library is linked: it calls nothing, and reads by a bare system call.

namespace {

constexpr long gateDescriptor = 987;
constexpr long heldDescriptor = 988;
constexpr long readCall = 0;
constexpr long writeCall = 1;
constexpr long interrupted = -4;

long oneByte(long call, long descriptor, char* byte) {
    long result = call;
    asm volatile("syscall" : "+a"(result) : "D"(descriptor), "S"(byte), "d"(1L) : "rcx", "r11", "memory");
    return result;
}

int answer() {
    return 42;
}

extern "C" int (*resolveAnswer())() {
    char byte = 'h';
    // Interrupted by a signal: go on.
    while (oneByte(writeCall, heldDescriptor, &byte) == interrupted) {
    }
    while (oneByte(readCall, gateDescriptor, &byte) == interrupted) {
    }
    return answer;
}

} // namespace

extern "C" int gatedAnswer() __attribute__((ifunc("resolveAnswer")));
// Taken by the library itself, so that the loader resolves it while linking, not on first call.
extern "C" __attribute__((visibility("default"), used)) int (*const gatedAnswerPointer)() = gatedAnswer;
