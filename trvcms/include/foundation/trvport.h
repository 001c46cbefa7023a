/*
 * The trv_ portability layer of the core, in one include.
 */
#ifndef TRVPORT_H
#define TRVPORT_H

#include "trvasnmemory.h"
#include "trvatomic.h"
#include "trvbyteorder.h"
#include "trvfile.h"
#include "trvlibrary.h"
#include "trvpath.h"
#include "trvprocess.h"
#include "trvsysmap.h"
#include "trvsysthread.h"
#include "trvsystime.h"

#endif
