/* The boot sequence's fixture: three initialisers and JNI_OnLoad, each reporting to the host
 * through the import boot_probe, and the game state nState that a hook predicate reads. The
 * last initialiser and JNI_OnLoad both ask for the online state: only the first call runs,
 * because the hooks are installed in between. */
extern void boot_probe(int what);
extern int SetCurrentState(int state);

int nState;
unsigned onload_vm = 0xFFFFFFFF, onload_reserved = 0xFFFFFFFF;

__attribute__((constructor)) static void init_one(void) { boot_probe(1); }
__attribute__((constructor)) static void init_two(void) { boot_probe(2); }
__attribute__((constructor)) static void init_three(void) {
    boot_probe(3);
    SetCurrentState(8);
}

int JNI_OnLoad(void *vm, void *reserved) {
    onload_vm = (unsigned)vm;
    onload_reserved = (unsigned)reserved;
    boot_probe(100);
    SetCurrentState(8);
    return 0x10004; /* JNI_VERSION_1_4 */
}
