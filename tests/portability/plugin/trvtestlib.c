/* Loaded by the loader tests as "trvtestlib.dll". */
__attribute__((visibility("default"))) int trvtestlib_answer(void)
{
    return 42;
}
