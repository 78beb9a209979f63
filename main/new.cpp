// The demo's entry point. The start-up, frame loop and teardown come with the display.
int main() { return 0; }
