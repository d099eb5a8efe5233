// Stand-ins for the terminal protocol's object-dictionary writes after a load.
#pragma once

// Writes the PDO parameters of the application into the object dictionary; 1/0.
int XUT_Prot_WritePdoParams();
// Stores the object dictionary; 1/0.
int XUT_Prot_SaveOd();
