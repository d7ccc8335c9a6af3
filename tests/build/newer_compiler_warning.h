// Forced into a compile (-include) by warnings_policy_test.sh: stands for code
// that a newer compiler warns about.
#pragma GCC warning "a warning that a newer compiler might give"
