/* Code-side relocations for the loader tests: a global read through the GOT (R_ARM_GLOB_DAT),
 * an import called through the PLT (R_ARM_JUMP_SLOT), and constructors that run after linking
 * and see both. */
extern int shared_value;
extern int loader_probe(int);

int read_shared(void) { return shared_value; }

int call_probe(int x) { return loader_probe(x) + loader_probe(x + 1); }

int constructed;

__attribute__((constructor)) static void first_constructor(void) { constructed = constructed * 10 + 1; }

__attribute__((constructor)) static void second_constructor(void) {
    constructed = constructed * 10 + 2 + shared_value; /* GOT already relocated */
}
