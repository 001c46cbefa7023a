/*
 * The password stash file of a key database (its name with ".sth"):
 * exactly TRVKM_STASH_SIZE bytes, each XORed with TRVKM_STASH_MASK.
 * Unmasked, the file holds the password's characters, one NUL, then filler
 * bytes whose value is their offset.  Writers and readers share these.
 */
#ifndef TRVKMSTASH_H
#define TRVKMSTASH_H

#define TRVKM_STASH_SIZE 129
#define TRVKM_STASH_MASK 0xF5

#endif
