// Does nothing: the baseline against which the program's start-up time and
// peak memory are measured.
int main() { return 0; }
