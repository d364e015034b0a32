// The three risk programs, each a run over the risk core (risk_core.h), for the end-of-run frame.
//
//   Tolvring  "risk.par" (with P), "yieldpercent.ser", "aridex.ser"  -> "risk.res":    Loss, Risk = Loss x P
//   Perilos   "risk.par", "yieldpercent.ser", "drought.ser"          -> "perilos.res": Loss, Risk = Loss x PD, PD
//   Agrolos   console, "yield.ser", "drought.ser"                    -> "agrolos.res": as Perilos
#pragma once

namespace dtk {

void tolvring_body();
void perilos_body();
void agrolos_body();

}  // namespace dtk
