#!/usr/bin/env node
// Writes dist/declarations/DataPointTypes.json (the DPT list of the choosers) and
// dist/declarations/DptComponentBindings.json (each DPT's payload fields and the component type that
// shows each) from the compact table below, authored from the KNX standard's datapoint type
// descriptions. Run by hand after editing the table: node scripts/knx-dpt-tables.mjs [--check]; --check
// compares the files with the table instead of writing them.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const OUT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'dist', 'declarations');

// main.sub | name | bits | use | fields (id:type, space separated; "=" repeats the line's first type)
// A line without fields takes its family's default below. Every line is in the chooser list and the binding
// table; the flag "nobind" keeps the maker's own type out of the binding table, which holds the standard's DPT
// overview (453 types) and nothing else.
// Field ids are the standard's field names; where its text at hand gave only the format (257, 271, 273,
// 274, 276), a field is named after its format code.
// The use column is the "Use" of each type's description in the standard (03_07_02 v02.02.01), read for every
// type of its overview, written in this list's classes: "System", "General" and "Metering" in capitals,
// "Burner control" as BURNER, "DHW control" as DHW, "TU, VAC" and "TU, DEH" without the comma, and "FB SAB"
// (7.011, 8.011), the alarm FBs (219.001), "FOCI" (200.101, 203.017), "Lighting" (20.604-20.610, 21.601,
// 207.600, 225.001, 237.600, 238.600) and "Shutter & Blinds" (20.801-20.804, 240.800, 241.800) as FB.
// 12.100-12.102, 12.1200, 12.1201, 13.1200 and 13.1201 name no class there and are G, as is the maker's
// 14.958; 31.101, whose "Use" names the channel its parameter belongs to, stays HVAC.
const TABLE = `
1.001|DPT_Switch|1|G|b:switch
1.002|DPT_Bool|1|G|b:switch
1.003|DPT_Enable|1|G|b:switch
1.004|DPT_Ramp|1|FB|b:switch
1.005|DPT_Alarm|1|FB|b:alarmSensor
1.006|DPT_BinaryValue|1|FB|b:switch
1.007|DPT_Step|1|FB|b:pulse
1.008|DPT_UpDown|1|G|b:shutter
1.009|DPT_OpenClose|1|G|b:contact
1.010|DPT_Start|1|G|b:pulse
1.011|DPT_State|1|FB|b:switch
1.012|DPT_Invert|1|FB|b:switch
1.013|DPT_DimSendStyle|1|FB|b:switch
1.014|DPT_InputSource|1|FB|b:switch
1.015|DPT_Reset|1|G|b:pulse
1.016|DPT_Ack|1|G|b:pulse
1.017|DPT_Trigger|1|G|b:pulse
1.018|DPT_Occupancy|1|G|b:contact
1.019|DPT_Window_Door|1|G|b:contact
1.021|DPT_LogicalFunction|1|FB|b:switch
1.022|DPT_Scene_AB|1|FB|b:switch
1.023|DPT_ShutterBlinds_Mode|1|FB|b:switch
1.024|DPT_DayNight|1|G|b:switch
1.100|DPT_Heat/Cool|1|FB|b:switch
1.1200|DPT_ConsumerProducer|1|METERING|b:switch
1.1201|DPT_EnergyDirection|1|METERING|b:switch
2.001|DPT_Switch_Control|2|G
2.002|DPT_Bool_Control|2|G
2.003|DPT_Enable_Control|2|FB
2.004|DPT_Ramp_Control|2|FB
2.005|DPT_Alarm_Control|2|FB
2.006|DPT_BinaryValue_Control|2|FB
2.007|DPT_Step_Control|2|FB
2.008|DPT_Direction1_Control|2|FB
2.009|DPT_Direction2_Control|2|FB
2.010|DPT_Start_Control|2|FB
2.011|DPT_State_Control|2|FB
2.012|DPT_Invert_Control|2|FB
3.007|DPT_Control_Dimming|4|FB|c:info StepCode:info
3.008|DPT_Control_Blinds|4|FB|c:info StepCode:info
4.001|DPT_Char_ASCII|8|G|Character:textentry
4.002|DPT_Char_8859_1|8|G|Character:textentry
5.001|DPT_Scaling|8|G|UnsignedValue:dimmer
5.003|DPT_Angle|8|G|UnsignedValue:slider
5.004|DPT_Percent_U8|8|FB|UnsignedValue:slider
5.005|DPT_DecimalFactor|8|G|UnsignedValue:info
5.006|DPT_Tariff|8|G|UnsignedValue:info
5.010|DPT_Value_1_Ucount|8|G|UnsignedValue:counter
6.001|DPT_Percent_V8|8|G|RelSignedValue:slider
6.010|DPT_Value_1_Count|8|G|RelSignedValue:counter
6.020|DPT_Status_Mode3|8|FB|A:info B:info C:info D:info E:info F:info
7.001|DPT_Value_2_Ucount|16|G|UnsignedValue:counter
7.002|DPT_TimePeriodMsec|16|G
7.003|DPT_TimePeriod10Msec|16|G
7.004|DPT_TimePeriod100Msec|16|G
7.005|DPT_TimePeriodSec|16|G
7.006|DPT_TimePeriodMin|16|G
7.007|DPT_TimePeriodHrs|16|G
7.010|DPT_PropDataType|16|FB
7.011|DPT_Length_mm|16|FB|
7.012|DPT_UElCurrentmA|16|FB|
7.013|DPT_Brightness|16|FB
7.600|DPT_Absolute_Colour_Temperature|16|FB|UnsignedValue:slider
8.001|DPT_Value_2_Count|16|G|SignedValue:counter
8.002|DPT_DeltaTimeMsec|16|G
8.003|DPT_DeltaTime10Msec|16|G
8.004|DPT_DeltaTime100Msec|16|G
8.005|DPT_DeltaTimeSec|16|G
8.006|DPT_DeltaTimeMin|16|G
8.007|DPT_DeltaTimeHrs|16|G
8.010|DPT_Percent_V16|16|G
8.011|DPT_Rotation_Angle|16|FB
8.012|DPT_Length_m|16|FB|
9.001|DPT_Value_Temp|16|G|FloatValue:thermostat
9.002|DPT_Value_Tempd|16|G
9.003|DPT_Value_Tempa|16|G
9.004|DPT_Value_Lux|16|G|FloatValue:weatherstation
9.005|DPT_Value_Wsp|16|G|FloatValue:weatherstation
9.006|DPT_Value_Pres|16|G|FloatValue:weatherstation
9.007|DPT_Value_Humidity|16|G|FloatValue:weatherstation
9.008|DPT_Value_AirQuality|16|G
9.009|DPT_Value_AirFlow|16|G
9.010|DPT_Value_Time1|16|FB
9.011|DPT_Value_Time2|16|G
9.020|DPT_Value_Volt|16|G|FloatValue:powermeter
9.021|DPT_Value_Curr|16|G|FloatValue:powermeter
9.022|DPT_PowerDensity|16|FB|FloatValue:powermeter
9.023|DPT_KelvinPerPercent|16|FB
9.024|DPT_Power|16|FB|FloatValue:powermeter
9.025|DPT_Value_Volume_Flow|16|FB
9.026|DPT_Rain_Amount|16|G|FloatValue:weatherstation
9.027|DPT_Value_Temp_F|16|G|FloatValue:thermostat
9.028|DPT_Value_Wsp_kmh|16|G|FloatValue:weatherstation
9.029|DPT_Value_Absolute_Humidity|16|G|FloatValue:weatherstation
9.030|DPT_Concentration_ugm3|16|G|
10.001|DPT_TimeOfDay|24|G|Day:time Hour:time Minutes:time Seconds:time
11.001|DPT_Date|24|G|Day:datepicker Month:datepicker Year:datepicker
12.001|DPT_Value_4_Ucount|32|G|UnsignedValue:counter
12.100|DPT_LongTimePeriod_Sec|32|G|UnsignedValue:info
12.101|DPT_LongTimePeriod_Min|32|G|UnsignedValue:info
12.102|DPT_LongTimePeriod_Hrs|32|G|UnsignedValue:info
12.1200|DPT_VolumeLiquid_Litre|32|G|UnsignedValue:powermeter
12.1201|DPT_Volume_m3|32|G|UnsignedValue:powermeter
13.001|DPT_Value_4_Count|32|G|SignedValue:counter
13.002|DPT_FlowRate_m3/h|32|G|SignedValue:powermeter
13.010|DPT_ActiveEnergy|32|G|SignedValue:powermeter
13.011|DPT_ApparantEnergy|32|G|SignedValue:powermeter
13.012|DPT_ReactiveEnergy|32|G|SignedValue:powermeter
13.013|DPT_ActiveEnergy_kWh|32|G|SignedValue:powermeter
13.014|DPT_ApparantEnergy_kVAh|32|G|SignedValue:powermeter
13.015|DPT_ReactiveEnergy_kVARh|32|G|SignedValue:powermeter
13.016|DPT_ActiveEnergy_MWh|32|G|SignedValue:powermeter
13.100|DPT_LongDeltaTimeSec|32|G|SignedValue:info
13.1200|DPT_DeltaVolumeLiquid_Litre|32|G|SignedValue:powermeter
13.1201|DPT_DeltaVolume_m3|32|G|SignedValue:powermeter
14.000|DPT_Value_Acceleration|32|G
14.001|DPT_Value_Acceleration_Angular|32|G
14.002|DPT_Value_Activation_Energy|32|G
14.003|DPT_Value_Activity|32|G
14.004|DPT_Value_Mol|32|G
14.005|DPT_Value_Amplitude|32|G
14.006|DPT_Value_AngleRad|32|G
14.007|DPT_Value_AngleDeg|32|G
14.008|DPT_Value_Angular_Momentum|32|G
14.009|DPT_Value_Angular_Velocity|32|G
14.010|DPT_Value_Area|32|G
14.011|DPT_Value_Capacitance|32|G
14.012|DPT_Value_Charge_DensitySurface|32|G
14.013|DPT_Value_Charge_DensityVolume|32|G
14.014|DPT_Value_Compressibility|32|G
14.015|DPT_Value_Conductance|32|G
14.016|DPT_Value_Electrical_Conductivity|32|G
14.017|DPT_Value_Density|32|G
14.018|DPT_Value_Electric_Charge|32|G
14.019|DPT_Value_Electric_Current|32|G|FloatValue:powermeter
14.020|DPT_Value_Electric_CurrentDensity|32|G
14.021|DPT_Value_Electric_DipoleMoment|32|G
14.022|DPT_Value_Electric_Displacement|32|G
14.023|DPT_Value_Electric_FieldStrength|32|G
14.024|DPT_Value_Electric_Flux|32|G
14.025|DPT_Value_Electric_FluxDensity|32|G
14.026|DPT_Value_Electric_Polarization|32|G
14.027|DPT_Value_Electric_Potential|32|G|FloatValue:powermeter
14.028|DPT_Value_Electric_PotentialDifference|32|G|FloatValue:powermeter
14.029|DPT_Value_ElectromagneticMoment|32|G
14.030|DPT_Value_Electromotive_Force|32|G
14.031|DPT_Value_Energy|32|G|FloatValue:powermeter
14.032|DPT_Value_Force|32|G
14.033|DPT_Value_Frequency|32|G|FloatValue:powermeter
14.034|DPT_Value_Angular_Frequency|32|G
14.035|DPT_Value_Heat_Capacity|32|G
14.036|DPT_Value_Heat_FlowRate|32|G
14.037|DPT_Value_Heat_Quantity|32|G
14.038|DPT_Value_Impedance|32|G
14.039|DPT_Value_Length|32|G
14.040|DPT_Value_Light_Quantity|32|G
14.041|DPT_Value_Luminance|32|G
14.042|DPT_Value_Luminous_Flux|32|G
14.043|DPT_Value_Luminous_Intensity|32|G
14.044|DPT_Value_Magnetic_FieldStrength|32|G
14.045|DPT_Value_Magnetic_Flux|32|G
14.046|DPT_Value_Magnetic_FluxDensity|32|G
14.047|DPT_Value_Magnetic_Moment|32|G
14.048|DPT_Value_Magnetic_Polarization|32|G
14.049|DPT_Value_Magnetization|32|G
14.050|DPT_Value_MagnetomotiveForce|32|G
14.051|DPT_Value_Mass|32|G
14.052|DPT_Value_MassFlux|32|G
14.053|DPT_Value_Momentum|32|G
14.054|DPT_Value_Phase_AngleRad|32|G
14.055|DPT_Value_Phase_AngleDeg|32|G
14.056|DPT_Value_Power|32|G|FloatValue:powermeter
14.057|DPT_Value_Power_Factor|32|G|FloatValue:powermeter
14.058|DPT_Value_Pressure|32|G|FloatValue:weatherstation
14.059|DPT_Value_Reactance|32|G
14.060|DPT_Value_Resistance|32|G
14.061|DPT_Value_Resistivity|32|G
14.062|DPT_Value_SelfInductance|32|G
14.063|DPT_Value_SolidAngle|32|G
14.064|DPT_Value_Sound_Intensity|32|G
14.065|DPT_Value_Speed|32|G
14.066|DPT_Value_Stress|32|G
14.067|DPT_Value_Surface_Tension|32|G
14.068|DPT_Value_Common_Temperature|32|G|FloatValue:thermostat
14.069|DPT_Value_Absolute_Temperature|32|G
14.070|DPT_Value_TemperatureDifference|32|G
14.071|DPT_Value_Thermal_Capacity|32|G
14.072|DPT_Value_Thermal_Conductivity|32|G
14.073|DPT_Value_ThermoelectricPower|32|G
14.074|DPT_Value_Time|32|G
14.075|DPT_Value_Torque|32|G
14.076|DPT_Value_Volume|32|G|FloatValue:powermeter
14.077|DPT_Value_Volume_Flux|32|G|FloatValue:powermeter
14.078|DPT_Value_Weight|32|G
14.079|DPT_Value_Work|32|G|FloatValue:powermeter
14.080|DPT_Value_ApparentPower|32|G|FloatValue:powermeter
14.958|HALVEC_DPT_Value_Pressure_bar|32|G|FloatValue:info|nobind
14.1200|DPT_Volume_Flux_Meter|32|METERING|FloatValue:powermeter
14.1201|DPT_Volume_Flux_ls|32|G|FloatValue:powermeter
15.000|DPT_Access_Data|32|FB|D6:info D5:info D4:info D3:info D2:info D1:info E:info P:info D:info C:info Index:info
16.000|DPT_String_ASCII|112|G|String:textentry
16.001|DPT_String_8859_1|112|G|String:textentry
17.001|DPT_SceneNumber|8|G|SceneNumber:scenario
18.001|DPT_SceneControl|8|G|C:scenario SceneNumber:scenario
19.001|DPT_DateTime|64|G|Year:datepicker Month:datepicker DayOfMonth:datepicker DayOfWeek:datepicker HourOfDay:datepicker Minutes:datepicker Seconds:datepicker F:datepicker WD:datepicker NWD:datepicker NY:datepicker ND:datepicker NDoW:datepicker NT:datepicker SUTI:datepicker CLQ:datepicker SRC:datepicker
20.001|DPT_SCLOMode|8|FB
20.002|DPT_BuildingMode|8|G
20.003|DPT_OccMode|8|G
20.004|DPT_Priority|8|FB
20.005|DPT_LightApplicationMode|8|FB
20.006|DPT_ApplicationArea|8|FB
20.007|DPT_AlarmClassType|8|FB
20.008|DPT_PSUMode|8|SYSTEM
20.011|DPT_ErrorClass_System|8|FB
20.012|DPT_ErrorClass_HVAC|8|FB
20.013|DPT_Time_Delay|8|FB|
20.014|DPT_Beaufort_Wind_Force_Scale|8|G|field1:weatherstation
20.017|DPT_SensorSelect|8|G|
20.020|DPT_ActuatorConnectType|8|G|
20.021|DPT_Cloud_Cover|8|G|
20.022|DPT_PowerReturnMode|8|FB|
20.100|DPT_FuelType|8|HWH
20.101|DPT_BurnerType|8|HWH
20.102|DPT_HVACMode|8|HVAC|field1:clima-thermostat-v2
20.103|DPT_DHWMode|8|HWH
20.104|DPT_LoadPriority|8|HVAC
20.105|DPT_HVACContrMode|8|HVAC|field1:clima-thermostat-v2
20.106|DPT_HVACEmergMode|8|HVAC
20.107|DPT_ChangeoverMode|8|HVAC
20.108|DPT_ValveMode|8|HVAC
20.109|DPT_DamperMode|8|HVAC
20.110|DPT_HeaterMode|8|HVAC
20.111|DPT_FanMode|8|TU
20.112|DPT_MasterSlaveMode|8|TU
20.113|DPT_StatusRoomSetp|8|TU DEH
20.114|DPT_Metering_DeviceType|8|FB
20.115|DPT_HumDehumMode|8|HVAC|
20.120|DPT_ADAType|8|HVAC|
20.121|DPT_BackupMode|8|HVAC|
20.122|DPT_StartSynchronization|8|HVAC|
20.600|DPT_Behaviour_Lock_Unlock|8|FB
20.601|DPT_Behaviour_Bus_Power_Up_Down|8|FB
20.602|DPT_DALI_Fade_Time|8|FB
20.603|DPT_BlinkingMode|8|FB
20.604|DPT_LightControlMode|8|FB
20.605|DPT_SwitchPBModel|8|FB
20.606|DPT_PBAction|8|FB
20.607|DPT_DimmPBModel|8|FB
20.608|DPT_SwitchOnMode|8|FB
20.609|DPT_LoadTypeSet|8|FB
20.610|DPT_LoadTypeDetected|8|FB
20.611|DPT_Converter_Test_Control|8|FB|
20.612|DPT_Converter_Control|8|FB|
20.613|DPT_Converter_Data_Request|8|FB|
20.801|DPT_SABExceptBehaviour|8|FB|
20.802|DPT_SABBehaviour_Lock_Unlock|8|FB|
20.803|DPT_SSSBMode|8|FB|
20.804|DPT_BlindsControlMode|8|FB|
20.1000|DPT_CommMode|8|SYSTEM|
20.1001|DPT_AddInfoTypes|8|SYSTEM|
20.1002|DPT_RF_ModeSelect|8|SYSTEM|
20.1003|DPT_RF_FilterSelect|8|SYSTEM|
20.1004|DPT_Medium|8|FB|
20.1005|DPT_PB_Function|8|SYSTEM|
20.1200|DPT_MBus_BreakerValve_State|8|FB|
20.1202|DPT_Gas_Measurement_Condition|8|FB|
20.1203|DPT_Breaker_Status|8|METERING|
20.1204|DPT_Euridis_Communication_Interface_Status|8|METERING|
20.1205|DPT_PLC_Status|8|METERING|
20.1206|DPT_Peak_Event_Notice|8|METERING|
20.1207|DPT_Peak_Event|8|METERING|
20.1208|DPT_TIC_Type|8|METERING|
20.1209|DPT_Type_TIC_Channel|8|METERING|
21.001|DPT_StatusGen|8|G|OutOfService:alarmSensor Fault:alarmSensor Overridden:alarmSensor InAlarm:alarmSensor AlarmUnAck:alarmSensor
21.002|DPT_Device_Control|8|SYSTEM|UserStopped:info OwnIA:info VerifyMode:info
21.100|DPT_ForceSign|8|HWH|Roomhmax:info Roomhconf:info Dhwlegio:info Dhwnorm:info Overrun:info Oversupply:info Protection:info Forcerequest:info
21.101|DPT_ForceSignCool|8|VAC|b:info
21.102|DPT_StatusRHC|8|HWH|Fault:alarmSensor StatusEco:info TempFlowLimit:info TempReturnLimit:info StatusMorningBoost:info StatusStartOptim:info StatusStopOptim:info SummerMode:info
21.103|DPT_StatusSDHWC|8|DHW|ShortTermTankHeating:info SolarEnergySupport:info SolarEnergyOnly:info
21.104|DPT_FuelTypeSet|8|HWH|Oil:info Gas:info SolidState:info
21.105|DPT_StatusRCC|8|VAC|b:info
21.106|DPT_StatusAHU|8|VAC|Fan:info Heat:info Cool:info Auxiliary:info
21.601|DPT_LightActuatorErrorInfo|8|FB|Overheat:alarmSensor LampFailure:alarmSensor DefectiveLoad:alarmSensor UnderLoad:alarmSensor Overcurrent:alarmSensor Undervoltage:alarmSensor LoadDetectionError:alarmSensor
21.1000|DPT_RF_ModeInfo|8|SYSTEM|BiBat:info Synchronous:info Asynchronous:info
21.1001|DPT_RF_FilterInfo|8|SYSTEM|DoA:info KnxSn:info DoAAndKnxSn:info
21.1002|DPT_Security_Report|8|SYSTEM|Failure:alarmSensor Tamper:alarmSensor Alarm:alarmSensor
21.1010|DPT_Channel_Activation_8|8|SYSTEM|Channel1:info Channel2:info Channel3:info Channel4:info Channel5:info Channel6:info Channel7:info Channel8:info
21.1200|DPT_VirtualDryContact|8|METERING|Contact1:contact Contact2:contact
21.1201|DPT_Phases_Status|8|METERING|PhaseL1:info PhaseL2:info PhaseL3:info
22.100|DPT_StatusDHWC|16|DHW|Fault:alarmSensor SDHWLoadActive:info LegionellaProtActive:info DHWPushActive:info OtherEnergySourceActive:info SolarEnergyActive:info DHWHeatingActive:info SolarEnergyOnly:info ShortTermTankHeating:info
22.101|DPT_StatusRHCC|16|HVAC|Fault:alarmSensor StatusEcoH:info TempFlowLimit:info TempReturnLimit:info StatusMorningBoostH:info StatusStartOptim:info StatusStopOptim:info HeatingDisabled:info HeatCoolMode:info StatusEcoC:info StatusPreCool:info CoolingDisabled:info DewPointStatus:info FrostAlarm:alarmSensor OverheatAlarm:alarmSensor
22.1000|DPT_Media|16|SYSTEM|TP1:info PL110:info RF:info KNXIP:info
22.1010|DPT_Channel_Activation_16|16|SYSTEM|Channel1:info Channel2:info Channel3:info Channel4:info Channel5:info Channel6:info Channel7:info Channel8:info Channel9:info Channel10:info Channel11:info Channel12:info Channel13:info Channel14:info Channel15:info Channel16:info
23.001|DPT_OnOff_Action|2|FB|s:combo
23.002|DPT_Alarm_Reaction|2|FB|s:combo
23.003|DPT_UpDown_Action|2|FB|s:combo
23.102|DPT_HVAC_PB_Action|2|FB|s:combo
24.001|DPT_VarString_8859_1|-1|GENERAL|String:textentry
25.1000|DPT_DoubleNibble|8|SYSTEM|Busy:info Nak:info
26.001|DPT_SceneInfo|8|G|SceneNumber:scenario B:info
27.001|DPT_CombinedInfoOnOff|32|GENERAL|m:info i:info
28.001|DPT_UTF-8|-1|GENERAL|String:textentry
29.010|DPT_ActiveEnergy_V64|64|G|SignedValue:powermeter
29.011|DPT_ApparantEnergy_V64|64|G|SignedValue:powermeter
29.012|DPT_ReactiveEnergy_V64|64|G|SignedValue:powermeter
30.1010|DPT_Channel_Activation_24|24|SYSTEM|Channel1:info Channel2:info Channel3:info Channel4:info Channel5:info Channel6:info Channel7:info Channel8:info Channel9:info Channel10:info Channel11:info Channel12:info Channel13:info Channel14:info Channel15:info Channel16:info Channel17:info Channel18:info Channel19:info Channel20:info Channel21:info Channel22:info Channel23:info Channel24:info
31.101|DPT_PB_Action_HVAC_Extended|3|HVAC|field1:combo
200.100|DPT_Heat/Cool_Z|16|HVAC|HeatCool:info StatusCommand:info
200.101|DPT_BinaryValue_Z|16|FB|BinaryValue:info StatusCommand:info
201.100|DPT_HVACMode_Z|16|HVAC|HVACMode:clima-thermostat-v2 StatusCommand:info
201.102|DPT_DHWMode_Z|16|HWH|DHWMode:combo StatusCommand:info
201.104|DPT_HVACContrMode_Z|16|TU|HVACContrMode:combo StatusCommand:info
201.105|DPT_EnablH/Cstage_Z|16|HVAC|Stage:combo StatusCommand:info
201.107|DPT_BuildingMode_Z|16|GENERAL|BuildingMode:combo StatusCommand:info
201.108|DPT_OccMode_Z|16|HVAC|OccMode:combo StatusCommand:info
201.109|DPT_HVACEmergMode_Z|16|HVAC|HVACEmergMode:combo StatusCommand:info
202.001|DPT_RelValue_Z|16|G|RelValue:info StatusCommand:info
202.002|DPT_UCountValue8_Z|16|G|UCountValue:info StatusCommand:info
203.002|DPT_TimePeriodMsec_Z|24|G|TimePeriod:info StatusCommand:info
203.003|DPT_TimePeriod10Msec_Z|24|G|TimePeriod:info StatusCommand:info
203.004|DPT_TimePeriod100Msec_Z|24|G|TimePeriod:info StatusCommand:info
203.005|DPT_TimePeriodSec_Z|24|G|TimePeriod:info StatusCommand:info
203.006|DPT_TimePeriodMin_Z|24|G|TimePeriod:info StatusCommand:info
203.007|DPT_TimePeriodHrs_Z|24|G|TimePeriod:info StatusCommand:info
203.011|DPT_UFlowRateLiter/h_Z|24|G|FlowRate:info StatusCommand:info
203.012|DPT_UCountValue16_Z|24|G|UCountValue:info StatusCommand:info
203.013|DPT_UElCurrentμA_Z|24|G|ElCurrent:powermeter StatusCommand:info
203.014|DPT_PowerKW_Z|24|G|Power:powermeter StatusCommand:info
203.015|DPT_AtmPressureAbs_Z|24|G|AtmPressure:weatherstation StatusCommand:info
203.017|DPT_PercentU16_Z|24|FB|Percent:info StatusCommand:info
203.100|DPT_HVACAirQual_Z|24|TU VAC|AirQuality:info StatusCommand:info
203.101|DPT_WindSpeed_Z|24|HVAC|WindSpeed:weatherstation StatusCommand:info
203.102|DPT_SunIntensity_Z|24|HVAC|SunIntensity:weatherstation StatusCommand:info
203.104|DPT_HVACAirFlowAbs_Z|24|TU|AirFlow:info StatusCommand:info
204.001|DPT_RelSignedValue_Z|16|G|RelSignedValue:info StatusCommand:info
205.002|DPT_DeltaTimeMsec_Z|24|G|DeltaTime:info StatusCommand:info
205.003|DPT_DeltaTime10Msec_Z|24|G|DeltaTime:info StatusCommand:info
205.004|DPT_DeltaTime100Msec_Z|24|G|DeltaTime:info StatusCommand:info
205.005|DPT_DeltaTimeSec_Z|24|G|DeltaTime:info StatusCommand:info
205.006|DPT_DeltaTimeMin_Z|24|G|DeltaTime:info StatusCommand:info
205.007|DPT_DeltaTimeHrs_Z|24|G|DeltaTime:info StatusCommand:info
205.017|DPT_Percent_V16_Z|24|G|Percent:info StatusCommand:info
205.100|DPT_TempHVACAbs_Z|24|HVAC|Temp:thermostat StatusCommand:info
205.101|DPT_TempHVACRel_Z|24|HVAC|Temp:info StatusCommand:info
205.102|DPT_HVACAirFlowRel_Z|24|TU|AirFlow:info StatusCommand:info
205.103|DPT_HVACAirQualiRel_Z|24|VAC|AirQuality:info StatusCommand:info
206.100|DPT_HVACModeNext|24|G|DelayTime:info HVACMode:combo
206.102|DPT_DHWModeNext|24|DHW|DelayTime:info DHWMode:combo
206.104|DPT_OccModeNext|24|TU|DelayTime:info OccMode:combo
206.105|DPT_BuildingModeNext|24|TU|DelayTime:info BuildingMode:combo
207.100|DPT_StatusBUC|16|HWH|ValueDemBUC:info Attributes:info
207.101|DPT_LockSign|16|HVAC|LockSignal:info Attributes:info
207.102|DPT_ValueDemBOC|16|BURNER|DemandValue:info Attributes:info
207.104|DPT_ActPosDemAbs|16|HVAC|ActPos:info Attributes:info
207.105|DPT_StatusAct|16|HVAC|ActPos:info Attributes:info
207.600|DPT_StatusLightingActuator|16|FB|Value:info Attributes:info
209.100|DPT_StatusHPM|24|HWH|FlowTemp:info Attributes:info
209.101|DPT_TempRoomDemAbs|24|HWH|RoomTemp:thermostat Attributes:info
209.102|DPT_StatusCPM|24|VAC|FlowTemp:info Attributes:info
209.103|DPT_StatusWTC|24|HVAC|FlowTemp:info Attributes:info
210.100|DPT_TempFlowWaterDemAbs|24|HVAC|FlowTemp:info Attributes:info
211.100|DPT_EnergyDemWater|16|HVAC|EnergyDemand:powermeter ControllerMode:info
212.100|DPT_TempRoomSetpSetShift[3]|48|HVAC|Comfort:thermostat Standby:thermostat Economy:thermostat
212.101|DPT_TempRoomSetpSet[3]|48|HVAC|Comfort:thermostat Standby:thermostat Economy:thermostat
213.100|DPT_TempRoomSetpSet[4]|64|HVAC|Comfort:thermostat Standby:thermostat Economy:thermostat BuildingProtection:thermostat
213.101|DPT_TempDHWSetpSet[4]|64|HVAC DHW|LegioProtect:thermostat Normal:thermostat Reduced:thermostat OffFrostProt:thermostat
213.102|DPT_TempRoomSetpSetShift[4]|64|HVAC|Comfort:thermostat Standby:thermostat Economy:thermostat BuildingProtection:thermostat
214.100|DPT_PowerFlowWaterDemHPM|24|HWH|FlowTemp:info Power:powermeter Attributes:info
214.101|DPT_PowerFlowWaterDemCPM|24|VAC|FlowTemp:info Power:powermeter Attributes:info
215.100|DPT_StatusBOC|48|HWH|FlowTemp:info Power:powermeter Attributes:info
215.101|DPT_StatusCC|48|VAC|FlowTemp:info Power:powermeter Attributes:info
216.100|DPT_SpecHeatProd|48|HWH|Power:powermeter Attributes:info
217.001|DPT_Version|16|G|Magic:info Version:info Revision:info
218.001|DPT_VolumeLiter_Z|40|G|Volume:powermeter StatusCommand:info
218.002|DPT_FlowRate_m3/h_Z|40|G|FlowRate:powermeter StatusCommand:info
219.001|DPT_AlarmInfo|48|FB|LogNumber:info AlarmPriority:alarmSensor ApplicationArea:info ErrorClass:info Attributes:info AlarmStatus:alarmSensor
220.100|DPT_TempHVACAbsNext|32|TU DEH|DelayTime:info Temp:thermostat
221.001|DPT_SerNum|48|G|ManufacturerCode:info IncrementedNumber:info
222.100|DPT_TempRoomSetpSetF16[3]|48|HVAC|Comfort:thermostat Standby:thermostat Economy:thermostat
222.101|DPT_TempRoomSetpSetShiftF16[3]|48|HVAC|Comfort:thermostat Standby:thermostat Economy:thermostat
223.100|DPT_EnergyDemAir|24|HVAC|EnergyDemand:powermeter ControllerMode:info EmergencyMode:info
224.100|DPT_TempSupplyAirSetpSet|48|HVAC|Cooling:thermostat Heating:thermostat ControllerMode:info EmergencyMode:info
225.001|DPT_ScalingSpeed|24|FB|TimePeriod:info Percent:slider
225.002|DPT_Scaling_Step_Time|24|GENERAL|TimePeriod:info Percent:slider
225.003|DPT_TariffNext|24|G|DelayTime:info Tariff:powermeter
229.001|DPT_MeteringValue|48|FB|Count:powermeter ValueInfField:powermeter StatusField:info
230.1000|DPT_MBus_Address|64|METERING|ManufactID:info IdentNumber:info Version:info Medium:info
231.001|DPT_Locale_ASCII|0|G|Language:info Region:info
232.600|DPT_Colour_RGB|24|G|R:rgb-light G:rgb-light B:rgb-light
234.001|DPT_LanguageCodeAlpha2_ASCII|16|G|Language:info
234.002|DPT_RegionCodeAlpha2_ASCII|16|G|Region:info
235.001|DPT_Tariff_ActiveEnergy|48|G|SignedValue:powermeter Tariff:powermeter Validity:powermeter
236.001|DPT_Prioritised_Mode_Control|8|G|Deactivation:info Priority:info Mode:combo
237.600|DPT_DALI_Control_Gear_Diagnostic|16|FB|ConvertorError:alarmSensor BallastFailure:alarmSensor LampFailure:alarmSensor ReadResponse:info AddressIndicator:info DaliAddress:info
238.001|DPT_SceneConfig|8|FB|S:info SA:info SN:scenario
238.600|DPT_DALI_Diagnostics|8|FB|BallastFailure:alarmSensor LampFailure:alarmSensor DeviceAddress:info
239.001|DPT_FlaggedScaling|16|G|Value:slider Validity:info
240.800|DPT_CombinedPosition|24|FB|Height:shutter Slats:shutter ValidityHeight:info ValiditySlats:info
241.800|DPT_StatusSAB|32|FB|Height:shutter Slats:shutter UpperEndPos:info LowerEndPos:info LowerPredefPos:info TargetPos:info Restriction:info Failure:alarmSensor
242.600|DPT_Colour_xyY|48|FB|X:rgb-light Y:rgb-light Brightness:rgb-light ValidityXY:info ValidityBrightness:info
243.600|DPT_Colour_Transition_xyY|64|FB|X:rgb-light Y:rgb-light Brightness:rgb-light FadingTime:info
244.600|DPT_Converter_Status|16|FB|ConverterMode:info HardwiredSwitch:info HardwiredInhibit:info FunctionPending:info
245.600|DPT_Converter_Test_Result|48|FB|LTRF:info LTRD:info LTRP:info SF:info SD:info SP:info LDTR:info LPDTR:info
246.600|DPT_Battery_Info|16|FB|BatteryFailure:alarmSensor DurationFailure:alarmSensor BatteryFullyCharged:info ChargeLevel:info
247.600|DPT_Converter_Test_Info|24|FB|TestResultMode:info TestResultType:info
248.600|DPT_Converter_Info_Fix|16|FB|Timeout:info Mode:info
250.600|DPT_Brightness_Colour_Temperature_Control|24|FB|ColourTemperatureControl:info BrightnessControl:info
251.600|DPT_Colour_RGBW|48|FB|R:rgb-light G:rgb-light B:rgb-light W:rgb-light MR:rgb-light MG:rgb-light MB:rgb-light MW:rgb-light
252.600|DPT_Relative_Control_RGBW|40|FB|CR:info StepCodeR:info CG:info StepCodeG:info CB:info StepCodeB:info CW:info StepCodeW:info
253.600|DPT_Relative_Control_xyY|32|FB|CX:info StepCodeX:info CY:info StepCodeY:info
254.600|DPT_Relative_Control_RGB|24|FB|CR:info StepCodeR:info CG:info StepCodeG:info CB:info StepCodeB:info
255.001|DPT_GeographicalLocation|64|G|Longitude:info Latitude:info
256.001|DPT_DateTime_Period|128|G|StartDateTime:datepicker StopDateTime:datepicker
257.1200|DPT_Value_Electric_Current_3|96|METERING|F32_1:powermeter F32_2:powermeter F32_3:powermeter
257.1201|DPT_Value_Electric_Potential_3|96|METERING|F32_1:powermeter F32_2:powermeter F32_3:powermeter
257.1202|DPT_Value_ApparentPower_3|96|METERING|F32_1:powermeter F32_2:powermeter F32_3:powermeter
265.001|DPT_DateTime_Switch|72|G|DateTime:datepicker BinaryInformation:switch
265.005|DPT_DateTime_Alarm|72|G|DateTime:datepicker BinaryInformation:alarmSensor
265.009|DPT_DateTime_OpenClose|72|G|DateTime:datepicker BinaryInformation:contact
265.011|DPT_DateTime_State|72|G|DateTime:datepicker BinaryInformation:info
265.012|DPT_DateTime_Invert|72|G|DateTime:datepicker BinaryInformation:info
265.1200|DPT_DateTime_ConsumerProducer|72|METERING|DateTime:datepicker BinaryInformation:info
265.1201|DPT_DateTime_EnergyDirection|72|METERING|DateTime:datepicker BinaryInformation:info
266.027|DPT_DateTime_Value_Electric_Potential|96|G|DateTime:datepicker Float:powermeter
266.056|DPT_DateTime_Value_Power|96|G|DateTime:datepicker Float:powermeter
266.080|DPT_DateTime_Value_ApparentPower|96|G|DateTime:datepicker Float:powermeter
267.001|DPT_DateTime_UTF-8|-1|G|DateTime:datepicker UTF8String:textentry
268.1203|DPT_DateTime_Breaker_Status|72|METERING|DateTime:datepicker N8:combo
268.1204|DPT_DateTime_Euridis_Communication_Interface_Status|72|METERING|DateTime:datepicker N8:combo
268.1205|DPT_DateTime_PLC_Status|72|METERING|DateTime:datepicker N8:combo
268.1206|DPT_DateTime_Peak_Notice|72|METERING|DateTime:datepicker N8:combo
269.1200|DPT_DateTime_Tariff_ActiveEnergy|112|METERING|DateTime:datepicker SignedValue:powermeter Tariff:powermeter Validity:powermeter
270.1200|DPT_DateTime_Value_Electric_Current_3|160|METERING|DateTime:datepicker F32_1:powermeter F32_2:powermeter F32_3:powermeter
270.1201|DPT_DateTime_Value_Electric_Potential_3|160|METERING|DateTime:datepicker F32_1:powermeter F32_2:powermeter F32_3:powermeter
270.1202|DPT_DateTime_Value_ApparentPower_3|160|METERING|DateTime:datepicker F32_1:powermeter F32_2:powermeter F32_3:powermeter
271.1200|DPT_TariffDayProfile|64|METERING|N3:info U5:info U6_1:info U6_2:info U4_1:info U4_2:info U8:info U6_3:info N2:info B7:info
272.600|DPT_Converter_Info|56|FB|InfoValid:info TimePeriod1:info TimePeriod2:info EmLevel:info DALI_SA:info
273.001|DPT_Forecast_Temperature|64|G|B8:info U16:info U8:info F16_1:weatherstation F16_2:weatherstation
273.002|DPT_Forecast_WindSpeed|64|G|B8:info U16:info U8:info F16_1:weatherstation F16_2:weatherstation
273.003|DPT_Forecast_RelativeHumidity|64|G|B8:info U16:info U8:info F16_1:weatherstation F16_2:weatherstation
273.004|DPT_Forecast_AbsoluteHumidity|64|G|B8:info U16:info U8:info F16_1:weatherstation F16_2:weatherstation
273.005|DPT_Forecast_CO2|64|G|B8:info U16:info U8:info F16_1:weatherstation F16_2:weatherstation
273.006|DPT_Forecast_AirPollutants|64|G|B8:info U16:info U8:info F16_1:weatherstation F16_2:weatherstation
273.007|DPT_Forecast_SunIntensity|64|G|B8:info U16:info U8:info F16_1:weatherstation F16_2:weatherstation
274.001|DPT_Forecast_Wind_Direction|48|G|B8:info U16:info U8_1:info U8_2:weatherstation U8_3:weatherstation
276.1200|DPT_ERL_Status|32|METERING|U8_1:info U8_2:info U8_3:info B5:info
`;

// Field of each family when a line names none.
const FAMILY = {
  2: 'c:info v:switch', 7: 'UnsignedValue:info', 8: 'SignedValue:info', 9: 'FloatValue:info', 14: 'FloatValue:info',
  20: 'field1:combo',
};

// The energy register DPTs: a 12-character text, then n registers of the 235.001 shape (value, tariff,
// validity), the 281-284 types with a date and time in front.
const REGISTERS = [[277, 4], [278, 5], [279, 6], [280, 11]];
function registerLines() {
  const regs = (n) => Array.from({ length: n }, (_, i) => `SignedValue${i + 1}:powermeter Tariff${i + 1}:powermeter Validity${i + 1}:powermeter`).join(' ');
  return REGISTERS.flatMap(([main, n]) => [
    `${main}.1200|DPT_${n}_EnergyRegisters|-1|METERING|String:info ${regs(n)}`,
    `${main + 4}.1200|DPT_DateTime_${n}_EnergyRegisters|-1|METERING|DateTime:datepicker String:info ${regs(n)}`,
  ]);
}

function stname(name) { return name.replace(/[^A-Za-z0-9_]/g, '_'); }

const list = [];
const bindings = {};
for (const line of [...TABLE.trim().split('\n'), ...registerLines()]) {
  const [id, name, bits, use, fieldText, flag] = line.split('|');
  const [main, sub] = id.split('.');
  const fields = (fieldText || FAMILY[Number(main)] || '').trim();
  if (!fields) throw new Error(`${id}: no fields`);
  if (!use) throw new Error(`${id}: no use`);
  list.push({ main: Number(main), sub: Number(sub), name, stname: stname(name), bits: Number(bits), use });
  if (flag === 'nobind') continue;
  bindings[id] = {
    label: name.toUpperCase(),
    payload: { params: fields.split(/\s+/).map((f) => {
      const [fid, type] = f.split(':');
      return { id: fid, component: { type } };
    }) },
  };
}
list.sort((a, b) => a.main - b.main || a.sub - b.sub);
const byId = (a, b) => { const [am, as] = a.split('.').map(Number), [bm, bs] = b.split('.').map(Number); return am - bm || as - bs; };
const sorted = Object.fromEntries(Object.keys(bindings).sort(byId).map((k) => [k, bindings[k]]));
const files = {
  'DataPointTypes.json': '[\n' + list.map((d) => '  ' + JSON.stringify(d)).join(',\n') + '\n]\n',
  'DptComponentBindings.json': JSON.stringify(sorted, null, 1) + '\n',
};
console.log(`${list.length} data point types, ${Object.keys(bindings).length} bindings`);
for (const [name, text] of Object.entries(files)) {
  const file = path.join(OUT, name);
  if (!process.argv.includes('--check')) fs.writeFileSync(file, text);
  else if (fs.readFileSync(file, 'utf8') !== text) { console.error(`${name} differs from the table`); process.exit(1); }
}
