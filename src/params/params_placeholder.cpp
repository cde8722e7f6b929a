// The parameter file routines live here.
