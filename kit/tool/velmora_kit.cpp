// velmora-kit: the asset tool. Commands are added by the kit's modules.
#include <cstdio>

int main(int argc, char **argv) {
    (void)argv;
    if (argc < 2) {
        std::fputs("usage: velmora-kit COMMAND [ARGS...]\n", stderr);
        return 2;
    }
    return 2;
}
