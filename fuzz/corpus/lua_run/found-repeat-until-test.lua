local a repeat until a
