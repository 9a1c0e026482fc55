// Starts the program.
int main(int, char**) { return 0; }
