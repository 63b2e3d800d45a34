#include "TestTree.h"
