// A library with one thread-local of its own, loaded with dlopen: each
// thread's copy is a block the C library allocates (with malloc) when the
// thread first touches it.
extern "C" long *VornTlsModuleValue()
{
    static thread_local long value = 0;
    return &value;
}
