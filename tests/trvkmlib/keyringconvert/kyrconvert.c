/* One conversion through the public interface, for runs under an outside
 * clock (faketime):  kyrconvert kyr2kdb|kdb2kyr from fromPwd to toPwd
 * Exits with the conversion's result (2 for a bad command line). */
#include "trvkm.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 6 || TRVKM_Init() != 0)
        return 2;
    if (strcmp(argv[1], "kyr2kdb") == 0)
        return TRVKM_Kyr2Kdb(argv[2], argv[3], argv[4], argv[5]);
    if (strcmp(argv[1], "kdb2kyr") == 0)
        return TRVKM_Kdb2Kyr(argv[2], argv[3], argv[4], argv[5]);
    fprintf(stderr, "kyr2kdb or kdb2kyr\n");
    return 2;
}
