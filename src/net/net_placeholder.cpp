// The socket object and its registry live here.
