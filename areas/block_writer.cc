#include "areas/block_writer.h"
