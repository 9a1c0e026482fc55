/*
 * Copies a stimulus sequence out of the tree into a value model and writes an edited model back.
 * Read_PhotoPool walks the 1-based children, taking each channel record, the cycle settings
 * decoded from it and its segment records. Replace_PhotoPool works in two phases: it creates every
 * missing channel and segment node and undoes those creations on any failure, and only then
 * deletes surplus nodes and overwrites records. Callers can therefore read, edit the model and
 * replace without the tree being left half changed.
 */
#include "measure/PhotoPool.h"

#include "measure/PhotoFields.h"

#include <vector>

PhotoSequence_Photometry Read_PhotoPool(TreeNode sequence) {
  PhotoSequence_Photometry model;
  const int32_t channels = Count_Stim(sequence);
  for (int32_t i = 1; i <= channels; ++i) {
    TreeNode node = Child_Stim(sequence, i);
    PhotoChannel_Photometry ch;
    ch.record = *AsChannel_Stim(node);
    // The cycle settings are derived from the record just copied; Replace_PhotoPool writes them
    // back into the record the same way.
    ch.cycle = Read_PhotoFields(ch.record);
    const int32_t segments = Count_Stim(node);
    for (int32_t k = 1; k <= segments; ++k) ch.segments.push_back(*AsSegment_Stim(Child_Stim(node, k)));
    model.channels.push_back(std::move(ch));
  }
  return model;
}

bool Replace_PhotoPool(Tree tree, TreeNode sequence, const PhotoSequence_Photometry& model) {
  // Every missing record first; a failure takes back what was made.
  std::vector<TreeNode> made;
  auto fail = [&] {
    for (auto it = made.rbegin(); it != made.rend(); ++it) Delete_Tree(tree, *it);
    return false;
  };
  std::vector<TreeNode> channels;
  std::vector<bool> fresh;
  for (size_t i = 0; i < model.channels.size(); ++i) {
    TreeNode node = Child_Stim(sequence, static_cast<int32_t>(i) + 1);
    if (node == nullptr) {
      node = Create_Tree(tree, sequence);
      if (node == nullptr) return fail();
      made.push_back(node);
    }
    channels.push_back(node);
    // True only when this very pass created the node, because made.back() is then that node.
    fresh.push_back(made.size() > 0 && made.back() == node);
  }
  for (size_t i = 0; i < model.channels.size(); ++i) {
    const auto wanted = static_cast<int32_t>(model.channels[i].segments.size());
    for (int32_t k = Count_Stim(channels[i]); k < wanted; ++k) {
      TreeNode node = Create_Tree(tree, channels[i]);
      if (node == nullptr) return fail();
      // A new channel goes with its segments.
      if (!fresh[i]) made.push_back(node);
    }
  }
  // Nothing can fail from here on.
  for (int32_t i = Count_Stim(sequence); i > static_cast<int32_t>(model.channels.size()); --i) {
    // Counting down from the last child keeps the lower indices valid while surplus channels go;
    // e.g. 5 children and 3 channels delete child 5, then child 4.
    TreeNode surplus = Child_Stim(sequence, i);
    Delete_Tree(tree, surplus);
  }
  for (size_t i = 0; i < model.channels.size(); ++i) {
    const PhotoChannel_Photometry& ch = model.channels[i];
    TreeNode node = channels[i];
    for (int32_t k = Count_Stim(node); k > static_cast<int32_t>(ch.segments.size()); --k) {
      TreeNode surplus = Child_Stim(node, k);
      Delete_Tree(tree, surplus);
    }
    StimChannelRecord& record = *AsChannel_Stim(node);
    // The whole record is overwritten first, and Write_PhotoFields then stores the cycle settings
    // into it, so the model's cycle wins over whatever fields ch.record carried.
    record = ch.record;
    Write_PhotoFields(ch.cycle, record);
    for (size_t k = 0; k < ch.segments.size(); ++k) {
      *AsSegment_Stim(Child_Stim(node, static_cast<int32_t>(k) + 1)) = ch.segments[k];
    }
  }
  return true;
}
