// Warper kind: shared by the rectifier, which builds warpers of this kind, and
// the matcher's preprocessing record, which carries the kind of the frame.
#ifndef STELOX_IMAGE_KERNELTYPE_H
#define STELOX_IMAGE_KERNELTYPE_H

// Warper kind requested from the warper cache: 0 builds a Warper3, any other
// value a BilinearWarper3. Contexts always request 0 with kernel size 5.
enum KernelType : int {
  KernelTypeBilinear = 0,
  KernelTypeBilinearWithHooks = 1
};

#endif
