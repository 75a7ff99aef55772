/* A plain C program using the installed header and library. */
#include <stdio.h>
#include <tavocore.h>

int main(void) {
    TavoEngine* engine = tavo_engine_new();
    if (engine == NULL) {
        fprintf(stderr, "tavo_engine_new returned NULL\n");
        return 1;
    }
    tavo_string_free(NULL);
    tavo_engine_free(engine);
    tavo_engine_free(NULL);
    return 0;
}
