/* Argument passing from Thumb code. */
typedef unsigned int u32;

u32 thumb_weigh5(u32 a, u32 b, u32 c, u32 d, u32 e) { return a + 2 * b + 3 * c + 4 * d + 5 * e; }

u32 thumb_call5(u32 (*fn)(u32, u32, u32, u32, u32), u32 base) {
    return fn(base, base + 1, base + 2, base + 3, base + 4);
}

/* Copies sp into a register with an inline mov and returns it: the stack pointer while this Thumb
   function runs. */
u32 thumb_get_sp(void) {
    u32 sp;
    __asm__ volatile("mov %0, sp" : "=r"(sp));
    return sp;
}
