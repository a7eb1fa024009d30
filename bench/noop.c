/* Does nothing: the floor for start-up to exit. */
int main(void) { return 0; }
