// A stimulus sequence of the pool or of a data file taken into the cycle
// model of photometry and imaging (channels with their segments and cycle
// settings) and put back. Putting back makes every record it needs before it
// changes one, so a tree that cannot grow keeps the sequence as it was.
#pragma once

#include "measure/PhotoCycles.h"
#include "tree/Tree.h"

// The sequence's channels and segments, the cycle settings read from their
// stored fields.
PhotoSequence_Photometry Read_PhotoPool(TreeNode sequence);
// Makes the sequence in the tree equal to the model (records, counts, cycle
// settings). FALSE when a record could not be made: the tree is unchanged.
bool Replace_PhotoPool(Tree tree, TreeNode sequence, const PhotoSequence_Photometry& model);
